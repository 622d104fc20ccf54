#include "platform/linux/file_digests.hpp"

#include <fcntl.h>
#include <md5.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/format.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kChunk = 1u << 16;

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

FileDigests::FileDigests(std::optional<std::filesystem::path> cacheFile, DigestBudget budget)
    : budget_(budget) {
    if (cacheFile) cache_.emplace(std::move(*cacheFile));
}

FileDigest FileDigests::known(const FileIdentity& identity) {
    if (const auto it = digests_.find(identity); it != digests_.end())
        return {hex(it->second), false, ""};
    if (cache_) {
        if (const auto cached = cache_->find(identity)) {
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
    if (auto found = known(identity); found.md5) return found;
    if (const std::string refusal = hostFolderRefusal(fd); !refusal.empty())
        return notDigested(refusal + ", not read");
    return read(fd, identity);
}

FileDigest FileDigests::md5OfPath(const std::string& path, bool mayRead) {
    struct ::stat s {};
    if (direct::lstat(path.c_str(), &s) != 0) return {};
    return md5OfPath(path, s, mayRead);
}

FileDigest FileDigests::md5OfPath(const std::string& path, const struct ::stat& s, bool mayRead) {
    if (!S_ISREG(s.st_mode)) return {};
    if (auto found = known(FileIdentity::of(s)); found.md5) return found;
    if (!mayRead) return notDigested("changed since its digest was kept, or never digested");
    const int fd = direct::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return notDigested("cannot be opened");
    auto digest = md5(fd);
    direct::close(fd);
    return digest;
}

FileDigest FileDigests::read(int fd, const FileIdentity& identity) {
    const auto size = static_cast<std::uint64_t>(identity.size);
    if (size > budget_.bytes - bytesRead_)
        return notDigested(format("digest budget of %llu MiB spent",
                                  static_cast<unsigned long long>(budget_.bytes >> 20)));
    if (!startedAt_) startedAt_ = monotonicSeconds();
    const std::string outOfTime = format("digest budget of %g s spent", budget_.seconds);
    if (monotonicSeconds() - *startedAt_ > budget_.seconds) return notDigested(outOfTime);
    MD5_CTX context;
    MD5Init(&context);
    std::array<std::uint8_t, kChunk> buffer;
    std::uint64_t offset = 0;
    while (offset < size) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        const ssize_t n = direct::pread(fd, buffer.data(), wanted, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return notDigested("cannot be read");
        // Shorter than at open: cut while read.
        if (n == 0) return notDigested("shrank while read");
        MD5Update(&context, buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        bytesRead_ += static_cast<std::uint64_t>(n);
        if (offset % (16 * kChunk) == 0 && monotonicSeconds() - *startedAt_ > budget_.seconds)
            return notDigested(outOfTime);
    }
    Md5 digest{};
    MD5Final(digest.data(), &context);
    ++filesRead_;
    digests_[identity] = digest;
    if (cache_) cache_->store(identity, digest);
    return {hex(digest), false, ""};
}

void FileDigests::evaluationEnded() {
    bytesRead_ = 0;
    startedAt_.reset();
    // Where the cache file keeps what this run learnt, the inspector lets go of its copy until
    // the next evaluation asks.
    if (cache_ && cache_->close()) digests_ = decltype(digests_)();
}

}  // namespace tarnwick
