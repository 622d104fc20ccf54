#include "checks/loader_injection_rule.hpp"

#include <filesystem>

#include "checks/not_examined.hpp"
#include "checks/suspicious_place.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

// The system's own library, which the loader may be told to load: named, never counted.
bool isOwnLibrary(const std::string& library) {
    if (library.find('/') == std::string::npos) return true;
    return isSystemLibrary(normalised(library)) &&
           currentDevice().packageOfFile(library).has_value();
}

// The libraries the loader injects into running programs: those its preload file names, and
// those the loader variables of each process's environment name (where it can be read).
void addLoaderInjections(std::vector<std::string>& lines, std::vector<std::string>& mentions) {
    for (const auto& library : currentDevice().preloadedLibraries()) {
        (isOwnLibrary(library) ? mentions : lines)
            .push_back(format("Injected library: %s (listed in /etc/ld.so.preload)", library));
    }
    // Only a device that lists its processes lets an application read their environments: a
    // phone's sandbox lists none, while a Linux host that gave no listing left them all unread.
    const auto listed = listedProcessIds();
    if (!listed) {
        if (currentProfile().name == kLinuxProfile)
            addUnanswered(lines, "the processes' environments", {"the device lists no processes"});
        return;
    }
    for (const std::int32_t pid : *listed) {
        for (const auto& variable : currentDevice().loaderVariables(pid)) {
            const std::size_t equals = variable.find('=');
            const std::string library = variable.substr(equals + 1);
            (isOwnLibrary(library) ? mentions : lines)
                .push_back(format("Injected library: %s (%s of pid %d)", library,
                                  variable.substr(0, equals), pid));
        }
    }
}

// The folders the loader's configuration adds to its search path.
void addLoaderFolders(std::vector<std::string>& lines) {
    const auto folders = currentDevice().loaderFolders();
    if (!folders) return addUnanswered(lines, "the loader's folders", folders.why());
    for (const auto& f : *folders) {
        if (!f.notExamined.empty()) {
            lines.push_back(notExaminedLine(f.notExamined, f.file));
            continue;
        }
        const std::string folder = normalised(f.folder + "/");
        if (const auto place = suspiciousPlace(folder)) {
            lines.push_back(
                format("Loader folder %s (%s): %s line %d", f.folder, *place, f.file, f.line));
        } else if (!isSystemLibrary(folder) && !currentDevice().packageOfFile(f.file) &&
                   !currentDevice().packageOfFile(f.folder)) {
            lines.push_back(format("Loader folder %s, which no package installed: %s line %d",
                                   f.folder, f.file, f.line));
        }
    }
}

}  // namespace

bool isSystemLibrary(std::string_view path) {
    for (const auto& folder : currentProfile().systemLibraryFolders) {
        if (path.starts_with(folder)) return true;
    }
    return false;
}

std::string normalised(std::string_view path) {
    return std::filesystem::path(path).lexically_normal().string();
}

LoaderInjections loaderInjections() {
    LoaderInjections found;
    addLoaderInjections(found.lines, found.mentions);
    addLoaderFolders(found.lines);
    return found;
}

}  // namespace tarnwick
