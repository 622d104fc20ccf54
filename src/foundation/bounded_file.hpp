#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwick {

class FileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole of a regular file, read without ever blocking and at most maxBytes of it. A
// directory, a pipe, a device or a socket is refused, as is a file larger than maxBytes;
// the kernel's pseudo-files under /proc and /sys are regular files and read as such. Throws
// FileReadError with a message that says what is wrong (without the path).
std::string readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes);

// The same for a file that another file names by a path relative to its own folder: the name
// must stay inside the folder once "." and ".." are resolved, and no part of it may be a
// symbolic link, so nothing outside the folder is ever opened. The messages say nothing about
// files outside the folder.
std::string readBoundedFileInFolder(const std::filesystem::path& folder, std::string_view name,
                                    std::size_t maxBytes);

// The same, for readers whose fallback needs no reason: nothing on any failure.
std::optional<std::string> readBoundedFileOrNothing(const std::filesystem::path& path,
                                                    std::size_t maxBytes);

// Whether a file system's type (statfs f_type) is one that a process or a server answers for:
// FUSE, NFS, CIFS/SMB, 9p, AFS, Ceph, Coda and the like. A read there can wait without end, in
// a sleep that not even a kill ends.
bool isUserSpaceFileSystem(std::uint64_t type);

// One file of the host as an evaluation reads it: never blocking, never from a user-space file
// system, at most maxBytes. A file that is not there, or not Tarnwick's to read, gives neither
// bytes nor a reason; anything else that stops the read gives its reason ("larger than 1 MiB",
// "not a regular file", kOnUserSpaceFileSystem), which callers report as evidence.
struct HostFileRead {
    std::optional<std::string> bytes;
    std::string notExamined;
};
inline constexpr std::string_view kOnUserSpaceFileSystem = "on a user-space file system";
// Why a walk of a folder tree stopped before its end: it read as many entries as it may.
inline constexpr std::string_view kPastWalkLimit = "more entries than the walk takes";
HostFileRead readHostFile(const std::filesystem::path& path, std::size_t maxBytes);
// The same into the caller's buffer, whose memory is kept from file to file (a package database
// is tens of megabytes in small files): true when read; otherwise notExamined holds the reason,
// or nothing where readHostFile gives none.
bool readHostFileInto(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes,
                      std::string& notExamined);
// The same check for a folder before it is listed: kOnUserSpaceFileSystem, or empty.
std::string hostFolderRefusal(int folderFd);

// "64 MiB", "16 KiB", "512 bytes": a size limit for messages.
std::string sizeLimitText(std::size_t bytes);

}  // namespace tarnwick
