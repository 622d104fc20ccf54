// The files in /dev that no driver made: /dev's own file system walked a few levels deep.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/direct_calls.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/host_text.hpp"
#include "platform/linux/startup/folder_files.hpp"

namespace tarnwick {
namespace {

// How deep /dev is looked into: udev's folders are a level or two deep (/dev/disk/by-id).
constexpr int kDeviceFolderDepth = 4;

// Walks /dev's own file system (not the mounts below it: /dev/shm, /dev/pts, /dev/mqueue),
// collecting what no driver makes.
void collectStrays(int fd, const std::string& shownAs, int depth, dev_t device,
                   std::size_t& entries, std::vector<DeviceFolderStray>& strays) {
    direct::FolderEntries dir(fd);
    while (const dirent* entry = dir.next()) {
        if (++entries > kWalkLimit) {
            // Named once, where it stopped; the folders above it stop there too.
            if (entries == kWalkLimit + 1)
                strays.push_back({shownAs, DeviceFolderStray::Kind::NotExamined});
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        const std::string path = shownAs + "/" + std::string(name);
        struct ::stat s {};
        if (direct::fstatat(dir.fd(), entry->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(s.st_mode)) {
            const bool runs = (s.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
            strays.push_back(
                {path, runs ? DeviceFolderStray::Kind::Executable : DeviceFolderStray::Kind::File});
        } else if (S_ISDIR(s.st_mode) && s.st_dev == device) {
            if (name.front() == '.')
                strays.push_back({path, DeviceFolderStray::Kind::HiddenFolder});
            if (depth <= 1) continue;
            const int child = direct::openat(dir.fd(), entry->d_name,
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) collectStrays(child, path, depth - 1, device, entries, strays);
        }
    }
}

}  // namespace

Answer<std::vector<DeviceFolderStray>> collectDeviceFolderStrays(HostContext& host) {
    const int fd = direct::open(host.onHost("/dev").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return notReadNow("/dev");
    struct ::stat s {};
    if (direct::fstat(fd, &s) != 0) {
        Reason why = notReadNow("/dev");
        direct::close(fd);
        return why;
    }
    std::vector<DeviceFolderStray> strays;
    std::size_t entries = 0;
    collectStrays(fd, "/dev", kDeviceFolderDepth, s.st_dev, entries, strays);
    return strays;
}

}  // namespace tarnwick
