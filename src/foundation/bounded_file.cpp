/*
 * Reads files whole within a byte limit, without waiting on pipes. The readers open a path with
 * the same flags and hand the descriptor to one shared routine, which checks the file's kind and
 * size before it reads. That routine answers with a small failure record, and each public function
 * turns it into its own form: an exception, an empty optional, or false with a reason. Reading by
 * a name relative to a folder adds a walk that opens one component at a time, and reading a host
 * file adds a check of the file system before the first read.
 */
#include "foundation/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/direct_calls.hpp"

namespace tarnwick {
namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
    // Negative means there is nothing to close, so a failed open can be held here too.
    int fd;
    ~Descriptor() {
        if (fd >= 0) direct::close(fd);
    }
};

}  // namespace

// The largest unit that divides the limit exactly is used, so nothing is rounded: 67108864 gives
// "64 MiB", 1572864 is no whole number of MiB and gives "1536 KiB", and 1536 gives "1536 bytes".
std::string sizeLimitText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

// What went wrong with a reading; the message is only built for callers that show it.
struct Problem {
    enum Kind { None, Open, Status, Directory, Special, TooLarge, Read } kind = None;
    // The errno of the failed call, copied at once because later calls, such as the close, may
    // overwrite it; 0 for the kinds that carry no system error.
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

// O_NONBLOCK: opening a FIFO without a writer must not wait for one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Must be called straight after the open: a negative descriptor is explained by the errno that
// open left. Bytes are appended, so the limit counts whatever the buffer already holds, and after
// a failure the buffer may keep the chunks read before it; callers go by kind, not by the buffer.
Problem readOpened(const Descriptor& file, std::size_t maxBytes, std::string& bytes) {
    if (file.fd < 0) return {Problem::Open, errno};
    struct stat status {};
    if (direct::fstat(file.fd, &status) != 0) return {Problem::Status, errno};
    if (S_ISDIR(status.st_mode)) return {Problem::Directory};
    if (!S_ISREG(status.st_mode)) return {Problem::Special};
    // A file of exactly maxBytes passes. Refusing here, before the reserve, keeps a huge file from
    // causing a huge allocation.
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) return {Problem::TooLarge};
    // A regular file's bytes land in one allocation; pseudo-files report a size of 0 and are read
    // until they end, within the same limit.
    bytes.reserve(bytes.size() + static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = direct::read(file.fd, chunk, sizeof chunk);
        // A signal interrupted the read before any byte arrived; nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Problem::Read, errno};
        if (n == 0) return {};
        // The size from fstat is not enough, since a file can grow while it is read or report 0.
        // With a limit of 100000, a first chunk of 65536 is kept, and a second of 40000 would make
        // 105536 and is refused before it is appended.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return {Problem::TooLarge};
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

Problem readInto(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes) {
    // The temporary descriptor lives until the whole expression ends, so the file is closed only
    // after the read has finished.
    return readOpened(Descriptor{direct::open(path.c_str(), kReadFlags)}, maxBytes, bytes);
}

// The parts of a relative name once "." and ".." are resolved, or nothing when the name is
// absolute, empty or climbs above its folder.
std::optional<std::vector<std::string>> partsInside(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes name.size() so that the last part is handled like the others: for "a/"
    // the second round starts at 2, takes an empty part and ends the loop.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        start = end + 1;
        // Doubled and trailing slashes give empty parts, which count for nothing.
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            parts.emplace_back(part);
        } else if (parts.empty()) {
            return std::nullopt;
        } else {
            // Resolved on the text alone: "a/./b/../c" becomes a, c, and b is never opened.
            // "a/../../b" is refused at the second "..", when no part is left to drop.
            parts.pop_back();
        }
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

}  // namespace

std::string readBoundedFileInFolder(const std::filesystem::path& folder, std::string_view name,
                                    std::size_t maxBytes) {
    const auto parts = partsInside(name);
    if (!parts) throw FileReadError("must name a file inside the folder by a relative path");
    // Links in the folder's own path are followed; the ban on links covers only the parts of name.
    Descriptor at{direct::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (at.fd < 0)
        throw FileReadError(std::string("cannot open its folder: ") + std::strerror(errno));
    // One component at a time, following no link: whatever a link points at, it is not read.
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        Descriptor next{direct::openat(at.fd, (*parts)[i].c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (next.fd < 0) {
            // A link in the middle of the name can fail with either errno, as both O_NOFOLLOW and
            // O_DIRECTORY refuse it, and a plain file there gives ENOTDIR; one message covers
            // them.
            throw FileReadError(errno == ELOOP || errno == ENOTDIR
                                    ? "passes through a symbolic link or a file"
                                    : std::string("cannot open: ") + std::strerror(errno));
        }
        // After the swap, next holds the parent's descriptor and closes it at the end of this
        // round, while at owns the deeper folder. A plain assignment would leak the parent and
        // close the folder just opened.
        std::swap(at.fd, next.fd);
    }
    const Descriptor file{direct::openat(at.fd, parts->back().c_str(), kReadFlags | O_NOFOLLOW)};
    // Asked before readOpened, which would report the same errno as a general failure to open.
    if (file.fd < 0 && errno == ELOOP) throw FileReadError("is a symbolic link");
    std::string bytes;
    if (const Problem problem = readOpened(file, maxBytes, bytes); problem.kind != Problem::None) {
        throw FileReadError(problem.message(maxBytes));
    }
    return bytes;
}

// Unlike the reading inside a folder, this follows symbolic links.
std::string readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string bytes;
    if (const Problem problem = readInto(path, maxBytes, bytes); problem.kind != Problem::None) {
        throw FileReadError(problem.message(maxBytes));
    }
    return bytes;
}

bool isUserSpaceFileSystem(std::uint64_t type) {
    // The kernel's magic numbers (linux/magic.h and the file systems' own sources).
    constexpr std::uint64_t kServed[] = {
        0x65735546,  // FUSE (sshfs, rclone, any program's)
        0x6969,      // NFS
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x517B,      // SMB
        0x01021997,  // 9p (v9fs)
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x00C36400,  // Ceph
        0x73757245,  // Coda
        0x564C,      // NCP
        0x47504653,  // GPFS
        0x0BD00BD0,  // Lustre
    };
    for (const std::uint64_t served : kServed) {
        if (type == served) return true;
    }
    return false;
}

std::string hostFolderRefusal(int folderFd) {
    struct statfs fileSystem {};
    // When the type cannot be learned the answer is empty, the same as for a file system that is
    // not in the table.
    if (::fstatfs(folderFd, &fileSystem) != 0) return {};
    return isUserSpaceFileSystem(static_cast<std::uint64_t>(fileSystem.f_type))
               ? std::string(kOnUserSpaceFileSystem)
               : std::string();
}

bool readHostFileInto(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes,
                      std::string& notExamined) {
    // Clearing keeps the string's capacity in practice, which is what makes reusing one buffer
    // across many files worthwhile.
    bytes.clear();
    notExamined.clear();
    const Descriptor file{direct::open(path.c_str(), kReadFlags)};
    if (file.fd < 0) {
        // Absent or forbidden files leave notExamined empty, so callers can tell them from files
        // that should have been readable.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM) return false;
        notExamined = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    // Asked before the first read: a read there may never return.
    notExamined = hostFolderRefusal(file.fd);
    if (!notExamined.empty()) return false;
    switch (const Problem problem = readOpened(file, maxBytes, bytes); problem.kind) {
        case Problem::None:
            return true;
        case Problem::TooLarge:
            notExamined = "larger than " + sizeLimitText(maxBytes);
            return false;
        case Problem::Directory:
        case Problem::Special:
            notExamined = "not a regular file";
            return false;
        default:
            // Only a failed fstat or read gets here, since a failed open was answered above.
            notExamined = problem.message(maxBytes);
            return false;
    }
}

HostFileRead readHostFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // The optional starts with an empty string so that it can be filled in place; it is reset on
    // failure, which also drops a partial read.
    HostFileRead read{std::string(), {}};
    if (!readHostFileInto(path, maxBytes, *read.bytes, read.notExamined)) read.bytes.reset();
    return read;
}

std::optional<std::string> readBoundedFileOrNothing(const std::filesystem::path& path,
                                                    std::size_t maxBytes) {
    std::string bytes;
    // An empty file is a success and gives an empty string, not nothing.
    if (readInto(path, maxBytes, bytes).kind != Problem::None) return std::nullopt;
    return bytes;
}

}  // namespace tarnwick
