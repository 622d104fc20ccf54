/*
 * Judges paths by their text alone, without asking the disk, so symbolic links are not followed. A
 * path is normalised, then tested against the profile's scratch folders, then part by part for
 * hidden names; a home tool folder is excused only from the last test.
 */
#include "checks/suspicious_place.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/profile.hpp"

namespace tarnwick {

namespace {

// Whether part i is a developer tool's folder right in a home folder (/root/.pyenv,
// /home/USER/.cargo).
bool isHomeToolFolder(const std::vector<std::filesystem::path>& parts, std::size_t i) {
    // The root "/" is part 0, so "/root/.pyenv" has its tool folder at part 2 and
    // "/home/USER/.cargo" at part 3. Testing i first also ensures that parts[1] exists.
    const bool inHome = (i == 2 && parts[1] == "root") || (i == 3 && parts[1] == "home");
    const auto& tools = currentProfile().homeToolFolders;
    return inHome && std::find(tools.begin(), tools.end(), parts[i].string()) != tools.end();
}

}  // namespace

std::optional<std::string> suspiciousPlace(std::string_view path) {
    // "/usr/bin/../../tmp/x" lies in /tmp.
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    const std::string text = normal.string();
    for (const auto& folder : currentProfile().scratchFolders) {
        if (text.starts_with(folder)) return "in " + folder;
    }
    const std::vector<std::filesystem::path> parts(normal.begin(), normal.end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = parts[i].string();
        if (name.size() < 2 || name.front() != '.' || name == "..") continue;
        // Only this one part is excused: "/root/.cargo/.x/y" is still reported for ".x" if
        // ".cargo" is a tool folder.
        if (isHomeToolFolder(parts, i)) continue;
        return "hidden name " + name;
    }
    return std::nullopt;
}

bool inHomeToolFolder(std::string_view path) {
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    const std::vector<std::filesystem::path> parts(normal.begin(), normal.end());
    // A tool folder can stand no deeper than part 3, so later parts need no look.
    for (std::size_t i = 0; i < parts.size() && i <= 3; ++i) {
        if (isHomeToolFolder(parts, i)) return true;
    }
    return false;
}

}  // namespace tarnwick
