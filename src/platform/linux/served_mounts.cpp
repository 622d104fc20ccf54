/*
 * Finds, from the text of the mount table alone, the mounts a process or server answers for, and
 * tells whether a path lies on one. servedMountPoints cuts each line into words, tests its type
 * and decodes its mount point; withMergedNames can then widen that list, and servedMountOf
 * searches it. No step here looks a path up on disk, so none can wait on such a mount.
 */
#include "platform/linux/served_mounts.hpp"

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

constexpr std::string_view kServedTypes[] = {"fuse", "fuseblk", "nfs",  "nfs4",  "cifs",
                                             "smb3", "smbfs",   "9p",   "afs",   "ceph",
                                             "coda", "ncpfs",   "gpfs", "lustre"};

// A type without a dot is compared whole, since find then gives npos: "fuse.sshfs" is tested as
// "fuse", while "fuseblk" needs its own entry in the list.
bool served(std::string_view type) {
    // "fuse.sshfs", "fuse.rclone": the part after the dot names the program.
    const std::string_view family = type.substr(0, type.find('.'));
    for (const std::string_view known : kServedTypes) {
        if (family == known) return true;
    }
    return false;
}

// Runs after words has split the line: a blank inside a mount point is still "\040" then and
// cannot break the field. The digits give 0*64 + 4*8 + 0 = 32, a blank. A backslash without three
// octal digits after it is kept as it stands.
std::string decoded(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                text += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                          (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The words are views into the line, so they last as long as the text behind it. Runs of blanks
// give no empty words, which keeps the field positions steady.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find(' ');
        out.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end);
    }
    return out;
}

}  // namespace

std::vector<std::string> servedMountPoints(std::string_view mountinfo) {
    std::vector<std::string> points;
    eachLine(mountinfo, [&](std::string_view line) {
        // ID PARENT MAJ:MIN ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        const auto w = words(line);
        // Six fixed fields come first (0 to 5), so the search for the lone "-" starts after them
        // and a field among them that is itself "-" cannot be taken for it.
        std::size_t dash = 6;
        while (dash < w.size() && w[dash] != "-")
            ++dash;
        if (w.size() < 5 || dash + 1 >= w.size() || !served(w[dash + 1])) return;
        points.push_back(decoded(w[4]));
    });
    return points;
}

std::vector<std::string> withMergedNames(std::vector<std::string> mountPoints,
                                         const std::vector<std::string_view>& merged) {
    // Fixed before the loop, so names added below are not given further names themselves.
    const std::size_t given = mountPoints.size();
    for (std::size_t i = 0; i < given; ++i) {
        for (const std::string_view folder : merged) {
            const std::string name(folder);
            const std::string plain = "/" + name;
            const std::string inUsr = "/usr" + plain;
            const std::string point = mountPoints[i];
            if (point == "/") continue;
            // A mount at or above the folder covers it whole: "/usr" with "lib" adds "/lib". The
            // next character must be "/", or "/us" would match too. A mount below keeps its tail:
            // "/usr/lib/x" adds "/lib/x".
            if (inUsr.starts_with(point) &&
                (inUsr.size() == point.size() || inUsr[point.size()] == '/')) {
                mountPoints.push_back(plain);
            } else if (point.starts_with(inUsr + "/")) {
                mountPoints.push_back(plain + point.substr(inUsr.size()));
            }
        }
    }
    return mountPoints;
}

std::string servedMountOf(const std::vector<std::string>& mountPoints, std::string_view path) {
    for (const auto& point : mountPoints) {
        // "/mnt" holds "/mnt" and "/mnt/a" but not "/mnt2". "/" is let through by name, as the
        // character after it already belongs to the first folder.
        const bool below = path.starts_with(point) && (path.size() == point.size() ||
                                                       point == "/" || path[point.size()] == '/');
        if (below) return point;
    }
    return {};
}

}  // namespace tarnwick::linux_text
