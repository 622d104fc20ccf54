/*
 * Turns kernel and configuration texts into numbers, names and paths, keeping no state between
 * calls. The line-based parsers hand eachLine a lambda that passes over lines it does not know and
 * writes what it finds into a local result. Text that lacks the wanted value gives an empty
 * optional or a shorter list, not an error. Where a line occurs twice, bootTime,
 * documentsDirectory and osReleaseField let the last one decide, cpuinfoField the first with a
 * value.
 */
#include "platform/linux/processes/proc_parsers.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "foundation/cpu_types.hpp"
#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {

// Appends four counters for each processor line, so the result's length is a multiple of four and
// processor n in the order listed starts at index 4n. "cpu0 10 2 5 100 7 1 3" gives 10, 9 (5+1+3),
// 107 (100+7), 2.
std::vector<std::uint32_t> processorTicks(std::string_view procStat) {
    std::vector<std::uint32_t> ticks;
    eachLine(procStat, [&](std::string_view line) {
        // "cpu" alone is the sum over all processors; "cpu0", "cpu1"... are the processors.
        if (line.size() <= 3 || line.substr(0, 3) != "cpu" || line[3] < '0' || line[3] > '9') {
            return;
        }
        std::array<std::uint64_t, 7> v{};  // user nice system idle iowait irq softirq
        std::size_t found = 0;
        nextField(line);  // the processor's name
        for (auto field = nextField(line); !field.empty() && found < v.size();
             field = nextField(line)) {
            v[found++] = number<std::uint64_t>(field).value_or(0);
        }
        // The first four columns are required; iowait, irq and softirq count as zero where the
        // line ends before them.
        if (found < 4) return;
        // The sums are made in 64 bits and then cut to their low 32, so a counter wraps to zero
        // past 2^32 - 1; a reader must take differences in unsigned 32-bit arithmetic.
        ticks.push_back(static_cast<std::uint32_t>(v[0]));
        ticks.push_back(static_cast<std::uint32_t>(v[2] + v[5] + v[6]));
        ticks.push_back(static_cast<std::uint32_t>(v[3] + v[4]));
        ticks.push_back(static_cast<std::uint32_t>(v[1]));
    });
    return ticks;
}

std::optional<std::int64_t> bootTime(std::string_view procStat) {
    std::optional<std::int64_t> result;
    eachLine(procStat, [&](std::string_view line) {
        const auto f = fields(line);
        if (f.size() == 2 && f[0] == "btime") result = number<std::int64_t>(f[1]);
    });
    return result;
}

// Each line's name is looked up in kNames, and its place there is the index of the value. A new
// field therefore needs the same position in MeminfoField and kNames, and a higher
// kMeminfoFieldCount.
Meminfo meminfo(std::string_view text) {
    // In the order of MeminfoField.
    static constexpr std::array<std::string_view, kMeminfoFieldCount> kNames = {
        "MemTotal",   "MemFree",     "Active",     "Inactive",  "Unevictable", "Slab",
        "SUnreclaim", "KernelStack", "PageTables", "SwapTotal", "SwapFree"};
    Meminfo result;
    eachLine(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const auto name = std::find(kNames.begin(), kNames.end(), line.substr(0, colon));
        if (name == kNames.end()) return;
        std::string_view rest = line.substr(colon + 1);
        // nextField moves rest past the field it returns, so the amount must be read before the
        // unit.
        const auto amount = number<std::uint64_t>(nextField(rest));
        if (!amount) return;
        const bool kilobytes = nextField(rest) == "kB";
        // No real machine has 2^54 kB; a figure that would wrap in bytes is not believed.
        if (kilobytes && *amount > std::numeric_limits<std::uint64_t>::max() / 1024) return;
        result.values[static_cast<std::size_t>(name - kNames.begin())] =
            kilobytes ? *amount * 1024 : *amount;
    });
    return result;
}

std::optional<std::array<double, 3>> loadAverages(std::string_view text) {
    const auto f = fields(trim(text));
    if (f.size() < 3) return std::nullopt;
    std::array<double, 3> averages{};
    for (std::size_t i = 0; i < 3; ++i) {
        // strtod needs a terminating NUL, which a view into the text does not have, hence the
        // copy.
        const std::string field(f[i]);
        char* end = nullptr;
        averages[i] = std::strtod(field.c_str(), &end);
        // An end that did not move means that no number was read; one such field discards all
        // three averages.
        if (end == field.c_str()) return std::nullopt;
    }
    return averages;
}

// The suffix picks the scale and is cut off before the number is read: "32K" gives 32 * 1024 =
// 32768, and "512" keeps the scale 1.
std::optional<std::uint64_t> cacheSize(std::string_view text) {
    text = trim(text);
    std::uint64_t scale = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
        scale = text.back() == 'K' ? 1024 : text.back() == 'M' ? 1024 * 1024 : 1024 * 1024 * 1024;
        text.remove_suffix(1);
    }
    const auto amount = number<std::uint64_t>(text);
    std::uint64_t bytes = 0;
    // A size that would wrap in bytes is not believed.
    if (!amount || __builtin_mul_overflow(*amount, scale, &bytes)) return std::nullopt;
    return bytes;
}

// Pairs the two lines by position: with "IpExt: InNoRoutes InOctets" and "IpExt: 0 5000", the name
// InOctets stands at index 2 and so does its value, 5000. The header holds views into the text,
// which stay valid for the whole call.
std::optional<std::uint64_t> netstatCounter(std::string_view text, std::string_view section,
                                            std::string_view name) {
    // Each section is two lines: "Name: key key ..." and "Name: value value ...".
    std::vector<std::string_view> header;
    std::optional<std::uint64_t> result;
    eachLine(text, [&](std::string_view line) {
        const auto f = fields(line);
        // The length must be the section's plus one for the colon, so that "Ip" does not match the
        // lines of "IpExt:".
        if (f.empty() || f[0].size() != section.size() + 1 ||
            f[0].substr(0, section.size()) != section) {
            return;
        }
        if (header.empty()) {
            header = f;
            return;
        }
        for (std::size_t i = 1; i < header.size() && i < f.size(); ++i) {
            if (header[i] == name) result = number<std::uint64_t>(f[i]);
        }
        // An empty header marks that the section's next line is again one of keys, not of values.
        header.clear();
    });
    return result;
}

std::optional<std::string> documentsDirectory(std::string_view userDirs, std::string_view home) {
    std::optional<std::string> result;
    eachLine(userDirs, [&](std::string_view line) {
        line = trim(line);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (line.substr(0, key.size()) != key) return;
        std::string_view value = line.substr(key.size());
        // At least two characters are needed: a lone quote is both front and back, and size() - 2
        // would wrap.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        std::string path;
        // "$HOME/Documents" with the home "/home/user" becomes "/home/user/Documents". A value
        // that starts with neither $HOME nor a slash is passed over and leaves an earlier result
        // in place.
        if (value.substr(0, 5) == "$HOME") {
            path = std::string(home) + std::string(value.substr(5));
        } else if (!value.empty() && value.front() == '/') {
            path = std::string(value);
        } else {
            return;
        }
        result = path;
    });
    return result;
}

std::optional<std::string> osReleaseField(std::string_view text, std::string_view key) {
    std::optional<std::string> result;
    eachLine(text, [&](std::string_view line) {
        line = trim(line);
        // The length test keeps line[key.size()] in range, and the "=" must follow at once, so
        // that the key "ID" does not take the value of "ID_LIKE=".
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=') {
            return;
        }
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        result = std::string(value);
    });
    return result;
}

// Only the first field counts: "32768 60999" gives 32768. When that field is no number, later ones
// are not tried.
std::optional<std::int64_t> firstInteger(std::string_view text) {
    const auto f = fields(trim(text));
    if (f.empty()) return std::nullopt;
    return number<std::int64_t>(f[0]);
}

std::vector<std::int32_t> childPids(std::string_view text) {
    std::vector<std::int32_t> pids;
    for (const auto field : fields(text)) {
        // A field that is no number, or not above zero, is dropped without ending the list.
        if (const auto pid = number<std::int32_t>(field); pid && *pid > 0) pids.push_back(*pid);
    }
    return pids;
}

// PPid is the one field that must be present and readable; without it there is no result. The
// others keep their defaults when their lines are absent.
std::optional<ProcessStatus> processStatus(std::string_view text) {
    ProcessStatus status;
    bool sawParent = false;
    eachLine(text, [&](std::string_view line) {
        // The name may hold blanks: all of the line after the tab.
        if (line.starts_with("Name:")) {
            status.name = std::string(trim(line.substr(5)));
            return;
        }
        const auto f = fields(line);
        if (f.size() < 2) return;
        if (f[0] == "Uid:") {
            // The line lists several user ids; the first is the real one.
            status.user = number<std::uint32_t>(f[1]).value_or(0);
        } else if (f[0] == "PPid:") {
            if (const auto n = number<std::int32_t>(f[1])) {
                status.parentPid = *n;
                sawParent = true;
            }
        } else if (f[0] == "TracerPid:") {
            status.tracerPid = number<std::int32_t>(f[1]).value_or(0);
        } else if (f[0] == "Tgid:") {
            status.threadGroup = number<std::int32_t>(f[1]).value_or(0);
        } else if (f[0] == "Threads:") {
            status.threads = number<std::int32_t>(f[1]).value_or(0);
        }
    });
    if (!sawParent) return std::nullopt;
    return status;
}

// A " (deleted)" at a path's end is kept here as part of the path, unlike in executableMappings.
std::vector<std::string> mappedExecutables(std::string_view maps) {
    std::vector<std::string> paths;
    eachLine(maps, [&](std::string_view line) {
        // address perms offset dev inode path; the path may hold blanks.
        const auto f = fields(line);
        if (f.size() < 6 || f[1].size() < 3 || f[1][2] != 'x' || f[5].front() != '/') return;
        // The fields are views into the line, so the distance between the two pointers is where
        // the path starts. Taking the line from there keeps a path's blanks, at which fields would
        // have split it.
        const std::size_t start = static_cast<std::size_t>(f[5].data() - line.data());
        const std::string path(trim(line.substr(start)));
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    });
    return paths;
}

std::optional<std::int32_t> elfCpuType(std::string_view header) {
    // The machine number ends at byte 19, hence the 20 bytes. The magic is written as two literals
    // because the E of "ELF" is a hex digit and would be read as part of the \x7f escape.
    if (header.size() < 20 || header.substr(0, 4) !=
                                  "\x7f"
                                  "ELF")
        return std::nullopt;
    const auto elfClass = static_cast<unsigned char>(header[4]);
    const auto byteOrder = static_cast<unsigned char>(header[5]);
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2)) return std::nullopt;
    // The machine number is two bytes at offset 18, in the file's own byte order. A little-endian
    // ARM64 file has B7 00 there: lo is 0xB7, hi is 0, the machine 183. The casts to unsigned char
    // keep 0xB7 from turning negative where char is signed.
    const auto lo = static_cast<unsigned char>(header[byteOrder == 1 ? 18 : 19]);
    const auto hi = static_cast<unsigned char>(header[byteOrder == 1 ? 19 : 18]);
    const int machine = lo | (hi << 8);
    std::int32_t type = machine;
    switch (machine) {
        case 3:   // EM_386
        case 62:  // EM_X86_64
            type = kCpuTypeX86;
            break;
        case 40:   // EM_ARM
        case 183:  // EM_AARCH64
            type = kCpuTypeArm;
            break;
        default:
            break;
    }
    // The flag follows the file's class, not its machine: an x86-64 machine number in a 32-bit
    // file gives the plain x86 type.
    return elfClass == 2 ? (type | kCpuArch64) : type;
}

std::optional<std::string> cpuinfoField(std::string_view cpuinfo, std::string_view name) {
    std::optional<std::string> found;
    eachLine(cpuinfo, [&](std::string_view line) {
        // The lambda cannot stop eachLine, so the lines after the first hit are merely passed
        // over.
        if (found) return;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != name) return;
        const std::string_view value = trim(line.substr(colon + 1));
        if (!value.empty()) found = std::string(value);
    });
    return found;
}

// The order of the names decides, not that of the lines: each name is searched through the whole
// text before the next is tried.
std::optional<std::string> processorModel(std::string_view cpuinfo) {
    for (const std::string_view wanted :
         {"model name", "Model", "Hardware", "cpu model", "uarch"}) {
        if (auto found = cpuinfoField(cpuinfo, wanted)) return found;
    }
    return std::nullopt;
}

std::optional<std::int64_t> taskCount(std::string_view loadavg) {
    // "0.20 0.18 0.12 1/80 11206": running/total, then the last pid handed out.
    const auto f = fields(loadavg);
    if (f.size() < 4) return std::nullopt;
    const std::size_t slash = f[3].find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return number<std::int64_t>(f[3].substr(slash + 1));
}

}  // namespace tarnwick::linux_text
