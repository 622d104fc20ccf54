#include "checks/lib_injection_artefact.hpp"

#include <filesystem>
#include <string>
#include <string_view>

#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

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
    const std::uint32_t count = _dyld_image_count();
    if (count == 0) return true;
    // Image 0 is the application itself; libraries inside its own folder are its own.
    const std::string executable = normalised(_dyld_get_image_name(0));
    const std::string_view ownFolder = folderOf(executable);
    std::vector<std::string> lines;
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::string_view named = _dyld_get_image_name(i);
        const std::string path = normalised(named);
        if (isSystemLibrary(path) || (!ownFolder.empty() && path.starts_with(ownFolder))) continue;
        lines.push_back(format("Injected library: %s", named));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
