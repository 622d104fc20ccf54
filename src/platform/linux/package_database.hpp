#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// One file with the digest its package recorded for it.
struct RecordedFile {
    const std::string& package;
    // Where the package's file stands: its listed path, or where another package diverted it.
    const std::string& path;
    const std::string& digest;
};

// What a distribution's package manager knows about the files it installed: which packages list
// a path, and the digest each recorded for it. Debian's database is the one built; another
// distribution's (RPM's, for one) would be another implementation of this interface, chosen by
// LinuxDevice where it finds that database.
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
    // Every file a package recorded a digest for, its configuration files left out, package by
    // package (each package's list read, visited and let go). A package's digest list that was
    // not read (a limit, not a regular file) goes to notRead with the reason: its files were
    // compared with nothing, which is evidence, never silence.
    using NotRead = std::function<void(const std::string& package, const std::string& list,
                                       const std::string& reason)>;
    virtual void forEachRecordedFile(const std::function<void(const RecordedFile&)>& visit,
                                     const NotRead& notRead) = 0;
};

// dpkg's database (/var/lib/dpkg below the host's root): PACKAGE.list names the files a package
// installed, PACKAGE.md5sums their MD5 digests. The lists are read once, the first time a path is
// asked about, into an index of path hashes (12 bytes a path); a digest file is read only for a
// package asked about.
class DebianPackageDatabase : public PackageDatabase {
  public:
    explicit DebianPackageDatabase(std::filesystem::path dpkgFolder);

    bool available() override;
    std::vector<std::string> packagesOf(const std::string& path) override;
    const char* digestName() const override { return "MD5"; }
    std::optional<std::string> recordedDigest(const std::string& package,
                                              const std::string& path) override;
    void forEachRecordedFile(const std::function<void(const RecordedFile&)>& visit,
                             const NotRead& notRead) override;

  private:
    void buildIndex();

    std::filesystem::path info_;
    std::optional<bool> available_;
    bool indexed_ = false;
    std::vector<std::string> packages_;
    // (hash of the path, index into packages_), sorted.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> index_;
    // Digests asked for, by package and path: many processes run the same few programs.
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> digests_;
};

}  // namespace tarnwick
