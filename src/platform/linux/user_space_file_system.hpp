#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// The name of the file system an open file lives on when a program in user space or a server
// across the network answers for it (FUSE, NFS, CIFS, 9p and the like): a read there may wait
// forever on that program, so the evaluation reads no such file. Nothing for a local kernel file
// system, or when the kernel does not say.
std::optional<std::string> userSpaceFileSystemOf(int fd);

// The same for a file system type number as statfs reports it.
std::optional<std::string> userSpaceFileSystemNamed(long type);

}  // namespace tarnwick
