#pragma once

// Pure parsers of the texts that show what code a process runs beside its program and what may
// hide it: a process's memory map, the mount table, the packet-socket table and an interface's
// flags. Tests feed them literal kernel text.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/running_code.hpp"

namespace tarnwick::linux_text {

// A file mapped executable in /proc/PID/maps: its path as the kernel names it (without the
// " (deleted)" the kernel adds to a file removed since), and the device and inode it had when
// it was mapped.
struct MappedFile {
    // The first mapping's address range ("7f00-7f80"), its name under /proc/PID/map_files.
    std::string range;
    std::string path;
    bool deleted = false;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint64_t inode = 0;
};
// Each file mapped executable, once (by device and inode), in the order first mapped. Mappings
// of no file (anonymous memory, "[vdso]", "[stack]") are left out.
std::vector<MappedFile> executableMappings(std::string_view maps);
// The same, a line at a time, for a map read in pieces: each file once, found by a set, so a map
// of tens of thousands of mappings costs no more than its reading.
class ExecutableMappings {
  public:
    void add(std::string_view line);
    std::vector<MappedFile> take() { return std::move(files_); }

  private:
    std::vector<MappedFile> files_;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::string>> seen_;
};

// The mounts of a /proc/PID/mountinfo text, with the kernel's octal escapes ("\040" for a blank)
// undone.
std::vector<Mount> mounts(std::string_view mountinfo);

// The sockets of /proc/net/packet.
std::vector<PacketSocket> packetSockets(std::string_view table);

// An interface's flags from /sys/class/net/NAME/flags ("0x1103").
std::optional<std::uint32_t> interfaceFlags(std::string_view text);
// IFF_PROMISC of <linux/if.h>.
inline constexpr std::uint32_t kPromiscuousFlag = 0x100;

}  // namespace tarnwick::linux_text
