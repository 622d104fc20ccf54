#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/packages/digest_cache.hpp"

namespace tarnwick {

// How much one evaluation may read to digest files, all files together: a host running a
// thousand distinct large programs (or a program padded with gigabytes of holes) then costs a
// bounded time, and what the budget did not reach is named as not verified.
struct DigestBudget {
    std::uint64_t bytes = std::uint64_t{8} << 30;
    double seconds = 30;
};

// One file's MD5, or why there is none.
struct FileDigest {
    // Lower-case hexadecimal; none when the file was not digested.
    std::optional<std::string> md5;
    // Taken from an earlier run's cache rather than read now.
    bool fromCache = false;
    // Why a regular file was not digested ("digest budget of 8 GiB spent"); empty when it was,
    // or when the file is no regular file at all.
    std::string problem;
};

// A cached digest that reading the file again contradicted: the file's identity is the one the
// cache names, its bytes are not, so the cache was written to hide a change.
struct CacheContradiction {
    std::string path;
    std::string cached;
    std::string found;
};

// MD5 digests of files, each computed once per run and, with a cache file, once for as long as
// the file's identity (device, inode, size, modification and change time) stays the same. The
// digest is computed with libmd, which nearly every Debian host already maps. An intruder who
// can write the cache can give a changed file's new identity its old digest, so a sample of the
// digests taken from the cache is read again within the budget, a random choice each run: one in
// kSampleOneIn of them, and one in kChangedSampleOneIn of the files changed since the host
// booted, as an intruder's changes on a running host are (every one of them each run would read
// a freshly installed host's programs again and again). A packaged file counts as changed only
// where it changed after its package's lists were written: a container's files were all unpacked
// after the host booted, and each run would read an eighth of its code again.
class FileDigests {
  public:
    // Without a cache file every run digests everything again.
    explicit FileDigests(std::optional<std::filesystem::path> cacheFile, DigestBudget budget = {});

    // The digest of the open file as it was when opened: a file that grows meanwhile is read only
    // to its size at open. A file on a user-space or network file system is not read.
    FileDigest md5(int fd);
    // The same for the file at a path, opened only when neither this run nor the cache knows its
    // identity (and then only when mayRead; otherwise it is not digested); a symbolic link is
    // not followed.
    FileDigest md5OfPath(const std::string& path, bool mayRead = true);
    // The same where the caller has just lstat'ed the path.
    FileDigest md5OfPath(const std::string& path, const struct ::stat& status, bool mayRead);
    // A regular file the caller has just lstat'ed, by the path it stands at and its identity.
    struct LookedUp {
        std::string_view path;
        FileIdentity identity;
        // False for a packaged file that has not changed since its package installed it.
        bool changedSinceInstall = true;
    };
    // The same for many files at once, in their order: those that must be read are read on every
    // processor, the largest first; the budget admits them in their order, by the size looked up.
    std::vector<FileDigest> md5OfPaths(const std::vector<LookedUp>& files, bool mayRead);
    // Whether this run or the cache knows the digest of a regular file in this state.
    bool knows(const struct ::stat& status);
    // One evaluation ends: the next one gets a fresh budget, and the cache file is written; where
    // it was, the digests held in memory are let go (the next evaluation reads the file).
    void evaluationEnded();
    // How many files this run digested by reading them (not from either memory).
    std::uint64_t filesRead() const { return filesRead_; }
    // The cached digests that a reading contradicted since last asked.
    std::vector<CacheContradiction> takeContradictions() { return std::move(contradictions_); }

    static constexpr std::uint64_t kSampleOneIn = 64;
    static constexpr std::uint64_t kChangedSampleOneIn = 8;

  private:
    // What one file's read gave: what a thread that reads it writes.
    struct Read {
        std::optional<Md5> digest;
        std::string problem;
        // The identity the file had once open, and how much of it was read.
        FileIdentity opened;
        std::uint64_t bytes = 0;
    };
    // The digest this run or the cache holds; fromCache says which.
    const Md5* find(const FileIdentity& identity, bool& fromCache);
    FileDigest known(const FileIdentity& identity);
    // Why a file of this size cannot be read within the budget; empty when it can. The bytes it
    // may take are counted as taken.
    std::string admit(std::uint64_t size, std::uint64_t& admitted);
    double deadline();
    FileDigest record(const Read& read);
    bool sampled(const FileIdentity& identity, bool changedSinceInstall = true) const;
    // A cached digest held against a new reading of the file (shown by `shownAs`).
    FileDigest checkCached(const FileDigest& cached, const FileIdentity& identity, const Read& read,
                           const std::string& shownAs);
    // Run on any thread: they read the file and write only `read`.
    void readOpened(int fd, std::uint64_t most, double until, Read& read) const;
    void readPath(std::string_view path, std::uint64_t most, double until, Read& read) const;

    std::optional<DigestCache> cache_;
    DigestBudget budget_;
    std::uint64_t bytesRead_ = 0;
    std::optional<double> startedAt_;
    std::uint64_t filesRead_ = 0;
    std::map<FileIdentity, Md5> digests_;
    std::uint64_t sampleSeed_;
    std::int64_t bootedAt_;
    std::vector<CacheContradiction> contradictions_;
};

}  // namespace tarnwick
