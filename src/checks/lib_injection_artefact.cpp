#include "checks/lib_injection_artefact.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "checks/loader_injection_rule.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("LibInjectionArtefact", &LibInjectionArtefact::load);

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
    auto [lines, mentions] = loaderInjections();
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
