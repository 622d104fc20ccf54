#pragma once

#include <sys/stat.h>

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

using Md5 = std::array<std::uint8_t, 16>;

// What names one state of a file's bytes: its device and inode, size, and modification and change
// times to the nanosecond. A program can set the modification time back but not the change
// time, which the kernel sets on every write and every attribute change.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;

    static FileIdentity of(const struct ::stat& s);
    auto operator<=>(const FileIdentity&) const = default;
};

// A file identity as seven numbers of a cache file; taking needs kIdentitySize bytes from at.
inline constexpr std::size_t kIdentitySize = 7 * 8;
void putIdentity(std::string& out, const FileIdentity& identity);
FileIdentity takeIdentity(std::string_view bytes, std::size_t at);

// The digests of earlier runs in one file that only root may read or write (mode 0600): a later
// run stats a file and reads it again only when its identity changed. The file is read the first
// time a digest is asked for, and refused (with a log line) unless it is a regular file owned by
// root with mode 0600 in a folder only root may change, of the expected layout.
class DigestCache {
  public:
    explicit DigestCache(std::filesystem::path file);

    // Valid until the next store or close.
    const Md5* find(const FileIdentity& identity);
    void store(const FileIdentity& identity, const Md5& digest);
    // Writes the file anew when this run learnt a digest: the entries used in this run first,
    // then those of earlier runs up to the size limit. Logs why it cannot. Whether the file now
    // holds what this run learnt.
    bool save();
    // Saves, then lets go of the entries when the file holds them: the inspector runs for hours
    // between evaluations, and the next question reads the file again. Whether it let go.
    bool close();

  private:
    struct Entry {
        FileIdentity identity;
        Md5 digest{};
        bool used = false;
    };
    void load();
    Entry* entryOf(const FileIdentity& identity);

    std::filesystem::path file_;
    bool loaded_ = false;
    bool changed_ = false;
    // The last write failed: the file lacks entries that only this table holds.
    bool unsaved_ = false;
    // What the file held, sorted by identity: thousands of entries, read in one go each run.
    std::vector<Entry> entries_;
    // What this run learnt that the file did not hold.
    std::map<FileIdentity, Md5> learnt_;
};

// The cache file's bytes: a header, then one fixed-size record per file in the machine's own
// byte order (the file never leaves the host). Nothing when the text is not of this layout.
std::optional<std::vector<std::pair<FileIdentity, Md5>>> parseDigestCache(std::string_view bytes);
std::string digestCacheBytes(const std::vector<std::pair<FileIdentity, Md5>>& entries);

}  // namespace tarnwick
