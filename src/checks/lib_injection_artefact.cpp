#include "checks/lib_injection_artefact.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "checks/not_examined.hpp"
#include "checks/suspicious_place.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("LibInjectionArtefact", &LibInjectionArtefact::load);

bool isSystemLibrary(std::string_view path) {
    for (const auto& folder : currentProfile().systemLibraryFolders) {
        if (path.starts_with(folder)) return true;
    }
    return false;
}

// The path with ".", ".." and repeated "/" resolved as text: "/usr/lib/../../tmp/x.dylib" lies
// in /tmp, not in /usr/lib.
std::string normalised(std::string_view path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// A library the loader injects counts unless it is the system's own: in a system library folder
// and installed by a package, or a bare name, which the loader finds only in those folders.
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
    // Only a device that lists its processes lets an application read their environments.
    for (const std::int32_t pid : listedProcessIds().value_or(std::vector<std::int32_t>{})) {
        for (const auto& variable : currentDevice().loaderVariables(pid)) {
            const std::size_t equals = variable.find('=');
            const std::string library = variable.substr(equals + 1);
            (isOwnLibrary(library) ? mentions : lines)
                .push_back(format("Injected library: %s (%s of pid %d)", library,
                                  variable.substr(0, equals), pid));
        }
    }
}

// The folders the loader's configuration adds to its search path: one in a temporary or hidden
// place counts whoever added it; one that no package installed, added by a file no package
// installed, counts outside the system's library folders (a copy of a library placed there is
// loaded before the system's own).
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

std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

}  // namespace

LibInjectionArtefact::LibInjectionArtefact()
    : FixedArtefact({"vexmoor.artefact.injected", "No injected libraries found",
                     "Found Injected libraries", 601}) {}

void LibInjectionArtefact::load() {
    addArtefactToRegistry(std::make_shared<LibInjectionArtefact>(), kAnomalyUsage);
}

bool LibInjectionArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines, mentions;
    addLoaderInjections(lines, mentions);
    addLoaderFolders(lines);
    // A library in Tarnwick's own process that nothing it links needs is the intruder's, wherever
    // it lies: it answers the C library's calls for Tarnwick too.
    const std::vector<std::string> unlinked = currentDevice().unlinkedImages();
    for (const auto& image : unlinked)
        lines.push_back(format(
            "Injected library in Tarnwick's own process: %s (linked by nothing it runs)", image));
    if (const std::uint32_t count = darwin::_dyld_image_count(); count > 0) {
        // Image 0 is the application itself; libraries inside its own folder are its own.
        const std::string executable = normalised(darwin::_dyld_get_image_name(0));
        const std::string_view ownFolder = folderOf(executable);
        for (std::uint32_t i = 1; i < count; ++i) {
            const std::string_view named = darwin::_dyld_get_image_name(i);
            const std::string path = normalised(named);
            if (isSystemLibrary(path) || (!ownFolder.empty() && path.starts_with(ownFolder)) ||
                std::find(unlinked.begin(), unlinked.end(), named) != unlinked.end())
                continue;
            lines.push_back(format("Injected library: %s", named));
        }
    }
    // The system's own preloaded libraries are named beside a failure, never one by themselves.
    if (!lines.empty()) lines.insert(lines.end(), mentions.begin(), mentions.end());
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
