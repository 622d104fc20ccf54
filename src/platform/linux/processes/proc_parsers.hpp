#pragma once

// Pure parsers of the texts that Linux offers under /proc, /sys and /etc. Each takes the file's
// text and never touches the file system, so tests feed them literal kernel text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

// The per-processor "cpuN" lines of /proc/stat as four counters each, in the order user, system,
// idle, nice. system adds irq and softirq time; idle adds I/O wait. Counters keep their low 32
// bits, as the platform's 32-bit tick counters do.
std::vector<std::uint32_t> processorTicks(std::string_view procStat);
// The "btime" line of /proc/stat: boot time in seconds since 1970.
std::optional<std::int64_t> bootTime(std::string_view procStat);
// The fields of /proc/meminfo that the device reads.
enum class MeminfoField : std::uint8_t {
    MemTotal,
    MemFree,
    Active,
    Inactive,
    Unevictable,
    Slab,
    SUnreclaim,
    KernelStack,
    PageTables,
    SwapTotal,
    SwapFree,
};
inline constexpr std::size_t kMeminfoFieldCount = 11;
// Those fields in bytes (the "kB" figures times 1024); a field the text lacks has no value.
struct Meminfo {
    std::array<std::optional<std::uint64_t>, kMeminfoFieldCount> values;
    std::optional<std::uint64_t> operator[](MeminfoField field) const {
        return values[static_cast<std::size_t>(field)];
    }
};
// /proc/meminfo, looking only for the fields above: it is read every second.
Meminfo meminfo(std::string_view text);
// The number of tasks the kernel runs, the figure after the "/" of /proc/loadavg.
std::optional<std::int64_t> taskCount(std::string_view loadavg);
// The three averages of /proc/loadavg.
std::optional<std::array<double, 3>> loadAverages(std::string_view text);
// A cache size file of /sys ("32K", "1M", "512") in bytes.
std::optional<std::uint64_t> cacheSize(std::string_view text);
// One named counter of a section (for example "IpExt" "InOctets") of /proc/net/netstat.
std::optional<std::uint64_t> netstatCounter(std::string_view text, std::string_view section,
                                            std::string_view name);
// The documents folder named by ~/.config/user-dirs.dirs, with $HOME expanded.
std::optional<std::string> documentsDirectory(std::string_view userDirs, std::string_view home);
// A quoted or bare value of an os-release file.
std::optional<std::string> osReleaseField(std::string_view text, std::string_view key);
// The name, real user, parent, tracer and thread group (the process a thread id belongs to) of
// a process, from its /proc/PID/status.
struct ProcessStatus {
    std::string name;
    std::uint32_t user = 0;
    std::int32_t parentPid = 0;
    std::int32_t tracerPid = 0;
    std::int32_t threadGroup = 0;
    std::int32_t threads = 0;
};
std::optional<ProcessStatus> processStatus(std::string_view text);
// The pids a /proc/PID/task/TID/children text names: numbers separated by blanks.
std::vector<std::int32_t> childPids(std::string_view text);
// The files mapped executable in a /proc/PID/maps text, each once, in the order first mapped.
std::vector<std::string> mappedExecutables(std::string_view maps);
// The platform's CPU type number of an ELF header (its first 20 bytes suffice): the 32-bit x86
// and ARM types 7 and 12, their 64-bit forms with the flag 0x01000000; other machines keep their
// ELF machine number with the 64-bit flag where the class says so.
std::optional<std::int32_t> elfCpuType(std::string_view header);
// The processor's model in /proc/cpuinfo: "model name" (x86), else "Model" or "Hardware" (ARM),
// else "cpu model" or "uarch"; none when the text names none.
std::optional<std::string> processorModel(std::string_view cpuinfo);
// The first non-empty value of one field of /proc/cpuinfo ("model name").
std::optional<std::string> cpuinfoField(std::string_view cpuinfo, std::string_view name);
// The first integer of a text such as a /proc/sys file.
std::optional<std::int64_t> firstInteger(std::string_view text);

}  // namespace tarnwick::linux_text
