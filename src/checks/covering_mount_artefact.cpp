/*
 * Reads the host's mount table and leaves the choice of mounts that matter to coveringMountLines;
 * the fact holds when no line comes back.
 */
#include "checks/covering_mount_artefact.hpp"

#include "checks/covering_mounts.hpp"
#include "checks/not_examined.hpp"
#include "core/profile.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("CoveringMountArtefact", &CoveringMountArtefact::load);

}  // namespace

CoveringMountArtefact::CoveringMountArtefact()
    : FixedArtefact({"vexmoor.artefact.coveringmount", "No mount covers what Tarnwick reads",
                     "Found mount over what Tarnwick reads", 626, kLinuxProfile}) {}

void CoveringMountArtefact::load() {
    addArtefactToRegistry(std::make_shared<CoveringMountArtefact>(), kJailbreakUsage);
}

bool CoveringMountArtefact::getFact() {
    const auto table = currentDevice().mounts();
    if (table) return verdictFromLines(coveringMountLines(*table));
    std::vector<std::string> lines;
    // An unreadable table goes through the same verdict as a covering mount, so a line added here
    // fails the fact.
    addUnanswered(lines, "the mounts", table.why());
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
