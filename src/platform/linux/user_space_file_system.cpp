#include "platform/linux/user_space_file_system.hpp"

#include <sys/vfs.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace tarnwick {
namespace {

// The kernel's magic numbers (include/uapi/linux/magic.h and the file systems' own sources) of
// the file systems whose answers come from outside the kernel.
constexpr std::pair<unsigned long, std::string_view> kUserSpaceFileSystems[] = {
    {0x65735546, "FUSE"}, {0x6969, "NFS"},       {0xff534d42, "CIFS"}, {0xfe534d42, "SMB2"},
    {0x517b, "SMB"},      {0x01021997, "9p"},    {0x00c36400, "Ceph"}, {0x5346414f, "AFS"},
    {0x6b414653, "AFS"},  {0x73757245, "Coda"},  {0x47504653, "GPFS"}, {0x0bd00bd0, "Lustre"},
    {0x564c, "NCP"},      {0x013111a8, "IBRIX"},
};

}  // namespace

std::optional<std::string> userSpaceFileSystemNamed(long type) {
    // statfs's f_type is signed on some architectures: compare its 32 bits.
    const unsigned long bits = static_cast<unsigned long>(type) & 0xffffffffu;
    for (const auto& [magic, name] : kUserSpaceFileSystems) {
        if (magic == bits) return std::string(name);
    }
    return std::nullopt;
}

std::optional<std::string> userSpaceFileSystemOf(int fd) {
    struct ::statfs s {};
    int status;
    do {
        status = ::fstatfs(fd, &s);
    } while (status != 0 && errno == EINTR);
    if (status != 0) return std::nullopt;
    return userSpaceFileSystemNamed(static_cast<long>(s.f_type));
}

}  // namespace tarnwick
