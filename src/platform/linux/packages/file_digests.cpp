/*
 * Gives the MD5 of regular files, looking first in this run's map, then in the cache, and reading
 * the bytes last, within a budget of bytes and seconds. For a batch, look-ups and admission come
 * first, then the files are read in parallel, each into its own Read, and record and checkCached
 * merge the results into the shared maps and counters. A digest is kept under the identity taken
 * from the open descriptor, so it belongs to the file that was read. evaluationEnded closes the
 * round and resets the budget.
 */
#include "platform/linux/packages/file_digests.hpp"

#include <fcntl.h>
#include <md5.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/format.hpp"
#include "foundation/parallel_ranges.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kChunk = 1u << 16;

// The monotonic clock keeps a change of the system time from stretching or cutting the budget.
double monotonicSeconds() {
    struct ::timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Two characters a byte, high half first: 0x3f becomes 3f. Lower case matches what recordedDigest
// and conffileDigests return, so digests compare as plain strings.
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

// When the host booted, by its clocks: a file changed since then was changed while it ran.
std::int64_t bootTime() {
    struct ::timespec now {
    }, sinceBoot{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    // At 1700000000 with 3600 seconds since boot this gives 1699996400. Both clocks are cut to
    // whole seconds, so the result can be up to a second off.
    return static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(sinceBoot.tv_sec);
}

}  // namespace

FileDigests::FileDigests(std::optional<std::filesystem::path> cacheFile, DigestBudget budget)
    : budget_(budget), sampleSeed_(std::random_device()()), bootedAt_(bootTime()) {
    if (cacheFile) cache_.emplace(std::move(*cacheFile));
}

bool FileDigests::sampled(const FileIdentity& identity, bool changedSinceInstall) const {
    // A mix of the identity and the run's seed (SplitMix64's finaliser): another sample each run.
    std::uint64_t x = identity.device * 0x9E3779B97F4A7C15ull ^ identity.inode ^
                      static_cast<std::uint64_t>(identity.changedNanoseconds) ^ sampleSeed_;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    const bool sinceBoot = changedSinceInstall && identity.changedSeconds >= bootedAt_;
    // Both rates test the same mixed number: 72 is divisible by 8 but not by 64, so such a file is
    // picked only if it changed since boot. The seed is set once per object, so repeating a
    // question gives the same answer.
    return (x ^ (x >> 31)) % (sinceBoot ? kChangedSampleOneIn : kSampleOneIn) == 0;
}

FileDigest FileDigests::checkCached(const FileDigest& cached, const FileIdentity& identity,
                                    const Read& read, const std::string& shownAs) {
    bytesRead_ += read.bytes;
    // A sample the budget did not reach, or a file that changed since it was looked up (read
    // next run), keeps the cached digest.
    if (!read.digest || !(read.opened == identity) || hex(*read.digest) == *cached.md5)
        return cached;
    // Same identity, other bytes: the new digest is returned and replaces the cached one, and
    // later look-ups find it in digests_ first, so it is not reported again.
    contradictions_.push_back({shownAs, *cached.md5, hex(*read.digest)});
    ++filesRead_;
    digests_[identity] = *read.digest;
    if (cache_) cache_->store(identity, *read.digest);
    return {hex(*read.digest), false, ""};
}

const Md5* FileDigests::find(const FileIdentity& identity, bool& fromCache) {
    fromCache = false;
    if (const auto it = digests_.find(identity); it != digests_.end()) return &it->second;
    // The cache keeps what it holds until the evaluation ends: not copied here.
    fromCache = true;
    // fromCache is true here even when nothing is found; it has a meaning only beside a digest.
    return cache_ ? cache_->find(identity) : nullptr;
}

FileDigest FileDigests::known(const FileIdentity& identity) {
    bool fromCache = false;
    if (const Md5* digest = find(identity, fromCache)) return {hex(*digest), fromCache, ""};
    return {};
}

// Opens nothing, but a hit in the cache marks that entry as used, so save prefers it.
bool FileDigests::knows(const struct ::stat& status) {
    bool fromCache = false;
    return S_ISREG(status.st_mode) && find(FileIdentity::of(status), fromCache);
}

FileDigest FileDigests::md5(int fd) {
    struct ::stat s {};
    if (direct::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) return {};
    const FileIdentity identity = FileIdentity::of(s);
    std::uint64_t admitted = 0;
    const auto size = static_cast<std::uint64_t>(identity.size);
    if (auto found = known(identity); found.md5) {
        // A cached digest is returned as it is unless the sample picks it, hostFolderRefusal has
        // no objection and the budget has room. admit stands last because it counts the bytes as
        // taken.
        if (!found.fromCache || !sampled(identity) || !hostFolderRefusal(fd).empty() ||
            !admit(size, admitted).empty())
            return found;
        Read read;
        read.opened = identity;
        readOpened(fd, size, deadline(), read);
        return checkCached(found, identity, read,
                           std::to_string(identity.device) + ":" + std::to_string(identity.inode));
    }
    if (const std::string refusal = hostFolderRefusal(fd); !refusal.empty())
        return notDigested(refusal + ", not read");
    if (std::string refusal = admit(size, admitted); !refusal.empty())
        return notDigested(std::move(refusal));
    Read read;
    read.opened = identity;
    readOpened(fd, size, deadline(), read);
    return record(read);
}

FileDigest FileDigests::md5OfPath(const std::string& path, bool mayRead) {
    struct ::stat s {};
    if (direct::lstat(path.c_str(), &s) != 0) return {};
    return md5OfPath(path, s, mayRead);
}

FileDigest FileDigests::md5OfPath(const std::string& path, const struct ::stat& s, bool mayRead) {
    if (!S_ISREG(s.st_mode)) return {};
    return md5OfPaths({{path, FileIdentity::of(s)}}, mayRead).front();
}

std::vector<FileDigest> FileDigests::md5OfPaths(const std::vector<LookedUp>& files, bool mayRead) {
    std::vector<FileDigest> digests(files.size());
    // The files to read: those no digest is known of, and a sample of those whose digest comes
    // from the cache, read again to hold the cache to the bytes.
    std::vector<std::size_t> toRead;
    std::uint64_t admitted = 0;
    const auto sizeOf = [&](std::size_t i) {
        return static_cast<std::uint64_t>(files[i].identity.size);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (digests[i] = known(files[i].identity); digests[i].md5) {
            if (mayRead && digests[i].fromCache &&
                sampled(files[i].identity, files[i].changedSinceInstall) &&
                admit(sizeOf(i), admitted).empty())
                toRead.push_back(i);
            continue;
        }
        if (!mayRead) {
            digests[i] = notDigested("changed since its digest was kept, or never digested");
        } else if (std::string refusal = admit(sizeOf(i), admitted); !refusal.empty()) {
            digests[i] = notDigested(std::move(refusal));
        } else {
            toRead.push_back(i);
        }
    }
    if (toRead.empty()) return digests;
    // Asked for after the early return, as the first call starts the evaluation's clock; a batch
    // answered from memory does not start it.
    const double until = deadline();
    // The largest first: one started last would keep the other processors waiting.
    std::stable_sort(toRead.begin(), toRead.end(),
                     [&](std::size_t a, std::size_t b) { return sizeOf(a) > sizeOf(b); });
    std::vector<Read> reads(toRead.size());
    // Each k writes its own entry of reads and readPath changes no member, so the threads need no
    // lock.
    forRangesInParallel(toRead.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            readPath(files[toRead[k]].path, sizeOf(toRead[k]), until, reads[k]);
    });
    for (std::size_t k = 0; k < toRead.size(); ++k) {
        const std::size_t i = toRead[k];
        digests[i] = digests[i].md5 ? checkCached(digests[i], files[i].identity, reads[k],
                                                  std::string(files[i].path))
                                    : record(reads[k]);
    }
    return digests;
}

std::string FileDigests::admit(std::uint64_t size, std::uint64_t& admitted) {
    // bytesRead_ plus admitted stays within the budget, since a read takes no more than its
    // admitted size, so the subtraction cannot wrap, where a sum with a huge size could. With 8
    // GiB allowed, 6 read and 1 admitted, a 2 GiB file is refused but a later one of 1 GiB still
    // fits.
    if (size > budget_.bytes - bytesRead_ - admitted)
        return format("digest budget of %llu MiB spent",
                      static_cast<unsigned long long>(budget_.bytes >> 20));
    admitted += size;
    return {};
}

double FileDigests::deadline() {
    if (!startedAt_) startedAt_ = monotonicSeconds();
    return *startedAt_ + budget_.seconds;
}

void FileDigests::readPath(std::string_view path, std::uint64_t most, double until,
                           Read& read) const {
    // O_NONBLOCK keeps a FIFO put at the path since the look-up from blocking the open, and
    // O_NOFOLLOW makes a symbolic link fail.
    const int fd =
        direct::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        read.problem = "cannot be opened";
        return;
    }
    struct ::stat s {};
    // Checked on the descriptor, as the path may name another file by now. If that is not a
    // regular file, read stays empty and record returns neither digest nor problem.
    if (direct::fstat(fd, &s) == 0 && S_ISREG(s.st_mode)) {
        read.opened = FileIdentity::of(s);
        if (std::string refusal = hostFolderRefusal(fd); !refusal.empty()) {
            read.problem = refusal + ", not read";
        } else {
            readOpened(fd, most, until, read);
        }
    }
    direct::close(fd);
}

void FileDigests::readOpened(int fd, std::uint64_t most, double until, Read& read) const {
    const auto size = static_cast<std::uint64_t>(read.opened.size);
    const std::string outOfTime = format("digest budget of %g s spent", budget_.seconds);
    // The budget admitted the size the file had when looked up.
    if (size > most) {
        read.problem = "grew after it was looked up";
        return;
    }
    if (monotonicSeconds() > until) {
        read.problem = outOfTime;
        return;
    }
    MD5_CTX context;
    MD5Init(&context);
    std::array<std::uint8_t, kChunk> buffer;
    // read.bytes is both the total and the next offset. A 100000-byte file asks for 65536 and then
    // 34464 bytes; an empty one skips the loop and gets the MD5 of no bytes.
    while (read.bytes < size) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - read.bytes));
        // pread takes the offset itself, so the caller's file position does not move and a short
        // read resumes where it stopped.
        const ssize_t n = direct::pread(fd, buffer.data(), wanted, static_cast<off_t>(read.bytes));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read.problem = "cannot be read";
            return;
        }
        // Shorter than at open: cut while read.
        if (n == 0) {
            read.problem = "shrank while read";
            return;
        }
        MD5Update(&context, buffer.data(), static_cast<std::size_t>(n));
        read.bytes += static_cast<std::uint64_t>(n);
        // The clock is read when the total reaches a multiple of 16 * 65536 bytes, 1 MiB, rather
        // than after each chunk.
        if (read.bytes % (16 * kChunk) == 0 && monotonicSeconds() > until) {
            read.problem = outOfTime;
            return;
        }
    }
    Md5 digest{};
    MD5Final(digest.data(), &context);
    // Set after the whole size was read: the early returns leave digest empty, so no partial
    // digest is recorded.
    read.digest = digest;
}

FileDigest FileDigests::record(const Read& read) {
    // Counted before the digest is looked at: a reading that failed halfway used the budget too.
    bytesRead_ += read.bytes;
    if (!read.digest) {
        if (read.problem.empty()) return {};
        return notDigested(read.problem);
    }
    ++filesRead_;
    digests_[read.opened] = *read.digest;
    if (cache_) cache_->store(read.opened, *read.digest);
    return {hex(*read.digest), false, ""};
}

// Without a cache file, or when close did not let go, digests_ stays, so the next evaluation need
// not read unchanged files again. filesRead_ and contradictions_ run on across evaluations.
void FileDigests::evaluationEnded() {
    bytesRead_ = 0;
    startedAt_.reset();
    // Where the cache file keeps what this run learnt, the inspector lets go of its copy until
    // the next evaluation asks.
    if (cache_ && cache_->close()) digests_ = decltype(digests_)();
}

}  // namespace tarnwick
