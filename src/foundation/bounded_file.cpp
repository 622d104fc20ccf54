#include "foundation/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {
namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string sizeLimitText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

// Reads into bytes; answers what went wrong, or an empty text.
std::string readInto(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes) {
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return std::string("cannot open: ") + std::strerror(errno);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return std::string("cannot read: ") + std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "is a directory, not a file";
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        return "is larger than " + sizeLimitText(maxBytes);
    }
    // Pseudo-files report a size of 0 and are read until they end, within the same limit.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string("cannot read: ") + std::strerror(errno);
        if (n == 0) return {};
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            return "is larger than " + sizeLimitText(maxBytes);
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string bytes;
    if (const std::string problem = readInto(path, maxBytes, bytes); !problem.empty()) {
        throw FileReadError(problem);
    }
    return bytes;
}

std::optional<std::string> readBoundedFileOrNothing(const std::filesystem::path& path,
                                                    std::size_t maxBytes) {
    std::string bytes;
    if (!readInto(path, maxBytes, bytes).empty()) return std::nullopt;
    return bytes;
}

}  // namespace tarnwick
