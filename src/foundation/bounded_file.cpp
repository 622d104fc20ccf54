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

// What went wrong with a reading; the message is only built for callers that show it.
struct Problem {
    enum Kind { None, Open, Status, Directory, Special, TooLarge, Read } kind = None;
    int error = 0;

    std::string message(std::size_t maxBytes) const {
        switch (kind) {
            case None:
                break;
            case Open:
                return std::string("cannot open: ") + std::strerror(error);
            case Status:
            case Read:
                return std::string("cannot read: ") + std::strerror(error);
            case Directory:
                return "is a directory, not a file";
            case Special:
                return "is not a regular file";
            case TooLarge:
                return "is larger than " + sizeLimitText(maxBytes);
        }
        return {};
    }
};

Problem readInto(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes) {
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return {Problem::Open, errno};
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return {Problem::Status, errno};
    if (S_ISDIR(status.st_mode)) return {Problem::Directory};
    if (!S_ISREG(status.st_mode)) return {Problem::Special};
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) return {Problem::TooLarge};
    // Pseudo-files report a size of 0 and are read until they end, within the same limit.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Problem::Read, errno};
        if (n == 0) return {};
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return {Problem::TooLarge};
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string bytes;
    if (const Problem problem = readInto(path, maxBytes, bytes); problem.kind != Problem::None) {
        throw FileReadError(problem.message(maxBytes));
    }
    return bytes;
}

std::optional<std::string> readBoundedFileOrNothing(const std::filesystem::path& path,
                                                    std::size_t maxBytes) {
    std::string bytes;
    if (readInto(path, maxBytes, bytes).kind != Problem::None) return std::nullopt;
    return bytes;
}

}  // namespace tarnwick
