#include "platform/linux/kernel/kernel_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "foundation/direct_calls.hpp"

namespace tarnwick {
namespace {
constexpr std::size_t kFirstBuffer = 4096;
}  // namespace

KernelFile::KernelFile(std::filesystem::path path, std::size_t limit)
    : path_(std::move(path)), limit_(limit) {}

KernelFile::~KernelFile() {
    close();
}

bool KernelFile::open() {
    fd_ = direct::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return false;
    struct stat status {};
    if (direct::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        close();
        return false;
    }
    return true;
}

void KernelFile::close() {
    if (fd_ >= 0) direct::close(fd_);
    fd_ = -1;
}

std::optional<std::string_view> KernelFile::read() {
    if (fd_ < 0 && !open()) return std::nullopt;
    if (buffer_.size() < kFirstBuffer) buffer_.resize(std::min(kFirstBuffer, limit_ + 1));
    for (;;) {
        const ssize_t n = direct::pread(fd_, buffer_.data(), buffer_.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A descriptor that fails is opened afresh at the next reading.
            close();
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(n);
        // The kernel hands these texts over whole when there is room: a reading that leaves room
        // is the whole text, a full buffer may be only its start. The buffer never grows past
        // one byte over the limit, so a full one of that size is a text that is too large.
        if (length < buffer_.size()) return std::string_view(buffer_.data(), length);
        if (buffer_.size() > limit_) return std::nullopt;
        buffer_.resize(std::min(buffer_.size() * 2, limit_ + 1));
    }
}

std::optional<std::string> kernelLinkTarget(const std::filesystem::path& link) {
    char target[PATH_MAX + 1];
    const ssize_t n = direct::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace tarnwick
