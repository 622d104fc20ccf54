#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

// The mount points of /proc/self/mountinfo whose file system a process or a server answers for
// (FUSE, NFS, CIFS, 9p and the like): even looking a path up there may wait without end, so
// they are known before any path is touched. Octal escapes ("\040") are decoded.
std::vector<std::string> servedMountPoints(std::string_view mountinfo);

// The same mount points with the other names the host's merged folders give them: where /lib
// links to /usr/lib, a mount at /usr/lib/x/y is reached as /lib/x/y too, and a mount at /usr as
// /lib, /bin and the others. merged: the folder names that link into /usr ("lib", "bin").
std::vector<std::string> withMergedNames(std::vector<std::string> mountPoints,
                                         const std::vector<std::string_view>& merged);

// The served mount that holds the path (its mount point), or empty.
std::string servedMountOf(const std::vector<std::string>& mountPoints, std::string_view path);

}  // namespace tarnwick::linux_text
