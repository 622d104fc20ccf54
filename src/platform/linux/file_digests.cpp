/*
 * Gives the MD5 digests of regular files as hexadecimal text, asking first this run's map, then
 * the cache file, and reading the file only when neither knows its identity. Some of the digests
 * the cache supplies are computed again as a sample; one that differs is noted as a contradiction
 * and replaced in both places. Reading is held to a budget of bytes and seconds that covers one
 * evaluation and is renewed by evaluationEnded. An answer without a digest may carry the reason.
 */
#include "platform/linux/file_digests.hpp"

#include <fcntl.h>
#include <md5.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/format.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kChunk = 1u << 16;

// Monotonic, so that setting the host's clock neither stretches nor cuts the time budget.
double monotonicSeconds() {
    struct ::timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string hex(const Md5& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

FileDigest notDigested(std::string problem) {
    return {std::nullopt, false, std::move(problem)};
}

}  // namespace

// When the host booted, by its clocks: a file changed since then was changed while it ran.
std::int64_t bootTime() {
    struct ::timespec now {
    }, sinceBoot{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    // The boot clock also counts time spent suspended, so the difference stays at the boot. With
    // whole seconds it is exact to within one: 1000000 now and 3600 since boot give 996400.
    return static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(sinceBoot.tv_sec);
}

FileDigests::FileDigests(std::optional<std::filesystem::path> cacheFile, DigestBudget budget)
    : budget_(budget), sampleSeed_(std::random_device()()), bootedAt_(bootTime()) {
    // Without a cache file digests live in the map alone, and nothing is sampled, since only the
    // cache's answers are marked fromCache.
    if (cacheFile) cache_.emplace(std::move(*cacheFile));
}

bool FileDigests::sampled(const FileIdentity& identity) const {
    // A mix of the identity and the run's seed (SplitMix64's finaliser): another sample each run.
    std::uint64_t x = identity.device * 0x9E3779B97F4A7C15ull ^ identity.inode ^
                      static_cast<std::uint64_t>(identity.changedNanoseconds) ^ sampleSeed_;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    const bool sinceBoot = identity.changedSeconds >= bootedAt_;
    // The seed is fixed for this object, so an identity gets the same answer whenever it is asked.
    // Files changed since boot are drawn at a rate of their own.
    return (x ^ (x >> 31)) % (sinceBoot ? kChangedSampleOneIn : kSampleOneIn) == 0;
}

// Needs a cached answer that holds a digest, since it is dereferenced without a check; both
// callers test for that first.
FileDigest FileDigests::recheck(int fd, const FileIdentity& identity, FileDigest cached,
                                const std::string& shownAs) {
    std::string problem;
    const auto now = digestNow(fd, static_cast<std::uint64_t>(identity.size), problem);
    // A sample the budget does not reach keeps the cached digest.
    if (!now || hex(*now) == *cached.md5) return cached;
    contradictions_.push_back({shownAs, *cached.md5, hex(*now)});
    digests_[identity] = *now;
    if (cache_) cache_->store(identity, *now);
    return {hex(*now), false, ""};
}

FileDigest FileDigests::known(const FileIdentity& identity) {
    if (const auto it = digests_.find(identity); it != digests_.end())
        return {hex(it->second), false, ""};
    if (cache_) {
        if (const auto cached = cache_->find(identity)) {
            // Copied into the map, so the next lookup finds it there with fromCache false, and a
            // digest that was just rechecked is not sampled again.
            digests_[identity] = *cached;
            return {hex(*cached), true, ""};
        }
    }
    return {};
}

bool FileDigests::knows(const struct ::stat& status) {
    return S_ISREG(status.st_mode) && known(FileIdentity::of(status)).md5.has_value();
}

FileDigest FileDigests::md5(int fd) {
    struct ::stat s {};
    if (direct::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) return {};
    const FileIdentity identity = FileIdentity::of(s);
    if (auto found = known(identity); found.md5) {
        // A refusal here only skips the sample and the cached digest stands; further down, for a
        // file not yet known, it means no digest at all.
        if (!found.fromCache || !sampled(identity) || !hostFolderRefusal(fd).empty()) return found;
        // With only a descriptor there is no path to show, so a contradiction is named by device
        // and inode, as in 2049:131.
        return recheck(fd, identity, std::move(found),
                       std::to_string(identity.device) + ":" + std::to_string(identity.inode));
    }
    if (const std::string refusal = hostFolderRefusal(fd); !refusal.empty())
        return notDigested(refusal + ", not read");
    return read(fd, identity);
}

FileDigest FileDigests::md5OfPath(const std::string& path, bool mayRead) {
    struct ::stat s {};
    if (direct::lstat(path.c_str(), &s) != 0) return {};
    return md5OfPath(path, s, mayRead);
}

// Expects the status lstat gave for this path. Known digests are answered from it without opening
// the file.
FileDigest FileDigests::md5OfPath(const std::string& path, const struct ::stat& s, bool mayRead) {
    if (!S_ISREG(s.st_mode)) return {};
    const FileIdentity identity = FileIdentity::of(s);
    if (auto found = known(identity); found.md5) {
        if (!found.fromCache || !mayRead || !sampled(identity)) return found;
        const int fd = direct::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) return found;
        struct ::stat now {};
        // Only the file the cache names: one that changed since the lstat is read next run.
        auto checked = direct::fstat(fd, &now) == 0 && FileIdentity::of(now) == identity &&
                               hostFolderRefusal(fd).empty()
                           ? recheck(fd, identity, found, path)
                           : found;
        direct::close(fd);
        return checked;
    }
    if (!mayRead) return notDigested("changed since its digest was kept, or never digested");
    const int fd = direct::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return notDigested("cannot be opened");
    // Takes the status afresh from the descriptor, so a file swapped in since the lstat is kept
    // under its own identity.
    auto digest = md5(fd);
    direct::close(fd);
    return digest;
}

FileDigest FileDigests::read(int fd, const FileIdentity& identity) {
    std::string problem;
    const auto digest = digestNow(fd, static_cast<std::uint64_t>(identity.size), problem);
    if (!digest) return notDigested(std::move(problem));
    // Counts files read for want of a digest; rechecks go past this method and are not counted.
    ++filesRead_;
    digests_[identity] = *digest;
    if (cache_) cache_->store(identity, *digest);
    return {hex(*digest), false, ""};
}

std::optional<Md5> FileDigests::digestNow(int fd, std::uint64_t size, std::string& problem) {
    // Written as a subtraction so that a huge size cannot overflow a sum. It cannot wrap, since an
    // accepted file adds at most its size: with 100 bytes allowed and 90 read, 10 more pass and 11
    // do not.
    if (size > budget_.bytes - bytesRead_) {
        problem = format("digest budget of %llu MiB spent",
                         static_cast<unsigned long long>(budget_.bytes >> 20));
        return std::nullopt;
    }
    // The clock starts with the first file to be read, not when the object is made, so time before
    // that costs nothing.
    if (!startedAt_) startedAt_ = monotonicSeconds();
    const std::string outOfTime = format("digest budget of %g s spent", budget_.seconds);
    const auto notDigested = [&](std::string why) -> std::optional<Md5> {
        problem = std::move(why);
        return std::nullopt;
    };
    if (monotonicSeconds() - *startedAt_ > budget_.seconds) return notDigested(outOfTime);
    MD5_CTX context;
    MD5Init(&context);
    std::array<std::uint8_t, kChunk> buffer;
    std::uint64_t offset = 0;
    while (offset < size) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        // pread leaves the descriptor's own position alone, so digesting starts at byte 0 wherever
        // the caller had read to. Bytes past the size given are not digested.
        const ssize_t n = direct::pread(fd, buffer.data(), wanted, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return notDigested("cannot be read");
        // Shorter than at open: cut while read.
        if (n == 0) return notDigested("shrank while read");
        MD5Update(&context, buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        bytesRead_ += static_cast<std::uint64_t>(n);
        // Looks at the clock when the offset is a multiple of 16 * 65536 bytes, once per MiB while
        // reads come back full.
        if (offset % (16 * kChunk) == 0 && monotonicSeconds() - *startedAt_ > budget_.seconds)
            return notDigested(outOfTime);
    }
    Md5 digest{};
    MD5Final(digest.data(), &context);
    return digest;
}

void FileDigests::evaluationEnded() {
    bytesRead_ = 0;
    startedAt_.reset();
    // Where the cache file keeps what this run learnt, the inspector lets go of its copy until
    // the next evaluation asks.
    if (cache_ && cache_->close()) digests_ = decltype(digests_)();
}

}  // namespace tarnwick
