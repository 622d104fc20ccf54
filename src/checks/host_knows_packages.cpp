/*
 * Asks for each running process's provenance in turn and stops at the first that names a package
 * or reports no database; if none does, the answer is false.
 */
#include "checks/host_knows_packages.hpp"

#include "platform/device.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {

bool hostKnowsPackages() {
    for (const std::int32_t pid : runningProcessIds()) {
        const auto provenance = currentDevice().provenance(pid);
        if (!provenance) continue;
        if (provenance->origin == Provenance::Origin::Package) return true;
        if (provenance->origin == Provenance::Origin::NoPackageDatabase) return false;
    }
    return false;
}

}  // namespace tarnwick
