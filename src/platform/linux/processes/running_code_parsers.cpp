/*
 * Reads from kernel tables which files a process has mapped as code, what is mounted, which packet
 * sockets are open and what flags an interface has. A row that is too short or holds an unreadable
 * number is left out whole, so no record carries a made-up zero. Memory maps can be fed to
 * ExecutableMappings line by line; executableMappings does that for a text already complete.
 */
#include "platform/linux/processes/running_code_parsers.hpp"

#include <algorithm>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// The whole text must be hexadecimal digits; an empty text or a trailing character gives nothing.
// std::from_chars takes no "0x" prefix, so interfaceFlags cuts it off first.
template <typename T>
std::optional<T> hex(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The kernel writes a blank, tab, newline and backslash of a mount's path as three octal digits.
std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (!octal) {
            out += field[i];
            continue;
        }
        // "\040" gives 4 << 3 = 32, a blank. The result is not read again, so an escaped backslash
        // ("\134") followed by 040 stays the literal text \040.
        out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                 (field[i + 3] - '0'));
        i += 3;
    }
    return out;
}

}  // namespace

std::vector<MappedFile> executableMappings(std::string_view maps) {
    ExecutableMappings files;
    eachLine(maps, [&](std::string_view line) { files.add(line); });
    return files.take();
}

void ExecutableMappings::add(std::string_view line) {
    // address perms offset major:minor inode path; the path may hold blanks.
    const auto f = fields(line);
    if (f.size() < 6 || f[1].size() < 3 || f[1][2] != 'x' || f[5].front() != '/') return;
    const std::size_t colon = f[3].find(':');
    if (colon == std::string_view::npos) return;
    // The device numbers are hexadecimal, the inode decimal: "fd:00" is major 253, minor 0.
    const auto major = hex<std::uint32_t>(f[3].substr(0, colon));
    const auto minor = hex<std::uint32_t>(f[3].substr(colon + 1));
    const auto inode = number<std::uint64_t>(f[4]);
    if (!major || !minor || !inode) return;
    const std::size_t start = static_cast<std::size_t>(f[5].data() - line.data());
    MappedFile file{
        std::string(f[0]), std::string(trim(line.substr(start))), false, *major, *minor, *inode};
    // The suffix goes before the entry is compared with seen_, so that a file mapped both before
    // and after its removal counts once.
    if (file.path.ends_with(kDeletedSuffix)) {
        file.path.resize(file.path.size() - kDeletedSuffix.size());
        file.deleted = true;
    }
    // The path is part of the key: one inode mapped under two paths gives two entries, and so does
    // a path whose file was replaced between mappings. The path is copied into the set before the
    // file is moved from.
    if (seen_.emplace(file.major, file.minor, file.inode, file.path).second)
        files_.push_back(std::move(file));
}

std::vector<Mount> mounts(std::string_view mountinfo) {
    std::vector<Mount> found;
    eachLine(mountinfo, [&](std::string_view line) {
        // id parent major:minor root mount-point options [optional fields...] - type source ...
        const auto f = fields(line);
        // The number of optional fields varies, so the type and source can only be found by
        // counting from the "-".
        const auto separator = std::find(f.begin(), f.end(), "-");
        if (f.size() < 6 || separator == f.end() || f.end() - separator < 3 ||
            separator - f.begin() < 6)
            return;
        bool readOnly = false;
        for (std::string_view options = f[5]; !options.empty();) {
            const std::size_t comma = std::min(options.find(','), options.size());
            // Options are compared whole, so "errors=remount-ro" does not count as "ro".
            readOnly = readOnly || options.substr(0, comma) == "ro";
            options.remove_prefix(std::min(comma + 1, options.size()));
        }
        found.push_back({unescaped(f[4]), unescaped(*(separator + 1)), unescaped(*(separator + 2)),
                         unescaped(f[3]), std::string(f[2]), readOnly});
    });
    return found;
}

std::vector<PacketSocket> packetSockets(std::string_view table) {
    std::vector<PacketSocket> sockets;
    eachLine(table, [&](std::string_view line) {
        // sk RefCnt Type Proto Iface R Rmem User Inode; the first line names the columns.
        const auto f = fields(line);
        if (f.size() < 9) return;
        // The line of column names is dropped here, as "Proto" is no hexadecimal number.
        const auto protocol = hex<std::uint32_t>(f[3]);
        const auto interface = number<std::int32_t>(f[4]);
        const auto user = number<std::uint32_t>(f[7]);
        const auto inode = number<std::uint64_t>(f[8]);
        if (!protocol || !interface || !user || !inode) return;
        sockets.push_back({*inode, *protocol, *interface, *user});
    });
    return sockets;
}

std::optional<std::uint32_t> interfaceFlags(std::string_view text) {
    text = trim(text);
    if (!text.starts_with("0x")) return std::nullopt;
    return hex<std::uint32_t>(text.substr(2));
}

}  // namespace tarnwick::linux_text
