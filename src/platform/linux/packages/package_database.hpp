#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/packages/package_records.hpp"
#include "platform/linux/packages/root_cache_file.hpp"

namespace tarnwick {

// One file with the digest its package recorded for it.
struct RecordedFile {
    std::string_view package;
    // Where the package's file stands: its listed path, or where another package diverted it.
    std::string_view path;
    // Lower-case hexadecimal.
    std::string_view digest;
};

// What a distribution's package manager knows about the files it installed that may be code
// (mayBeCode): which packages list a path, and the digest each recorded for it. Debian's database
// is the one built; another distribution's (RPM's, for one) would be another implementation of
// this interface, chosen by LinuxDevice where it finds that database.
class PackageDatabase {
  public:
    virtual ~PackageDatabase() = default;
    // Whether the host has this database at all.
    virtual bool available() = 0;
    // The packages that list the path (several where architectures share a file or a package
    // diverts another's); empty when none does.
    virtual std::vector<std::string> packagesOf(const std::string& path) = 0;
    // The name of the digest the database records ("MD5") and the digest one package recorded
    // for the path, in lower-case hexadecimal; none when it recorded none.
    virtual const char* digestName() const = 0;
    virtual std::optional<std::string> recordedDigest(const std::string& package,
                                                      const std::string& path) = 0;
    // When the package's own lists were last written, in seconds since 1970 (their latest change
    // time): an install or upgrade writes them once it has put the package's files in place.
    // None for a package the database does not know.
    virtual std::optional<std::int64_t> listsWritten(const std::string& package) = 0;
    // Every file that may be code that a package recorded a digest for, its configuration files
    // left out, in the order of the package names; what it views stays valid until the
    // evaluation ends. A package's digest list that was not read (a
    // limit, not a regular file) goes to notRead with the reason: its files were compared with
    // nothing, which is evidence, never silence.
    using NotRead = std::function<void(const std::string& package, const std::string& list,
                                       const std::string& reason)>;
    virtual void forEachRecordedFile(const std::function<void(const RecordedFile&)>& visit,
                                     const NotRead& notRead) = 0;
    // One evaluation ends: the next one reads the database as it is then.
    virtual void evaluationEnded() {}
};

// dpkg's database (/var/lib/dpkg below the host's root): PACKAGE.list names the files a package
// installed, PACKAGE.md5sums their MD5 digests, PACKAGE.conffiles the configuration files among
// them. Once an evaluation, every package's files are stat'ed and those that changed read again;
// the others come from the cache file of an earlier run (PackageRecord), when there is one.
class DebianPackageDatabase : public PackageDatabase {
  public:
    // onServedMount: whether a path lies on a file system a process or server answers for,
    // where dpkg's folder is not looked at (its lists are named not read).
    using ServedMountTest = std::function<bool(std::string_view path)>;
    explicit DebianPackageDatabase(std::filesystem::path dpkgFolder,
                                   std::optional<std::filesystem::path> cacheFile = std::nullopt,
                                   ServedMountTest onServedMount = nullptr);

    bool available() override;
    std::vector<std::string> packagesOf(const std::string& path) override;
    const char* digestName() const override { return "MD5"; }
    std::optional<std::string> recordedDigest(const std::string& package,
                                              const std::string& path) override;
    std::optional<std::int64_t> listsWritten(const std::string& package) override;
    void forEachRecordedFile(const std::function<void(const RecordedFile&)>& visit,
                             const NotRead& notRead) override;
    void evaluationEnded() override;
    // How many of dpkg's lists this database has read in all, not taken from its cache.
    std::size_t listsRead() const { return listsRead_; }

  private:
    struct Unread {
        std::string package, list, reason;
    };
    void refresh();
    const PackageRecord* record(const std::string& name) const;

    std::filesystem::path info_;
    std::optional<std::filesystem::path> cacheFile_;
    ServedMountTest onServedMount_;
    std::optional<bool> available_;
    bool fresh_ = false;
    // Sorted by name.
    std::vector<PackageRecord> records_;
    std::vector<Unread> unread_;
    // Where dpkg's diversions put a path, and the diverting package: read for each listing.
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> diverted_;
    // (hash of the path, index into records_), sorted.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> index_;
    // What the records view: the cache file, and the lists read in this evaluation.
    std::optional<CacheBytes> cacheBytes_;
    std::deque<std::string> owned_;
    std::size_t listsRead_ = 0;
};

}  // namespace tarnwick
