#include "checks/suspicious_place.hpp"

#include <filesystem>

#include "core/profile.hpp"
#include "platform/host_integrity.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {

std::optional<std::string> suspiciousPlace(std::string_view path) {
    // "/usr/bin/../../tmp/x" lies in /tmp.
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    const std::string text = normal.string();
    for (const auto& folder : currentProfile().scratchFolders) {
        if (text.starts_with(folder)) return "in " + folder;
    }
    for (const auto& part : normal) {
        const std::string name = part.string();
        if (name.size() > 1 && name.front() == '.' && name != "..") return "hidden name " + name;
    }
    return std::nullopt;
}

bool hostKnowsPackages() {
    for (const std::int32_t pid : runningProcessIds()) {
        const auto provenance = provenanceOfPid(pid);
        if (!provenance) continue;
        if (provenance->origin == Provenance::Origin::Package) return true;
        if (provenance->origin == Provenance::Origin::NoPackageDatabase) return false;
    }
    return false;
}

}  // namespace tarnwick
