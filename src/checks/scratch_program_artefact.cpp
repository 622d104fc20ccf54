#include "checks/scratch_program_artefact.hpp"

#include <string_view>

#include "checks/own_process.hpp"
#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("ScratchProgramArtefact", &ScratchProgramArtefact::load);

constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

ScratchProgramArtefact::ScratchProgramArtefact()
    : FixedArtefact(
          {"vexmoor.artefact.scratchprogram", "No program runs from a temporary or hidden folder",
           "Found program running from a temporary or hidden folder", 607, kLinuxProfile}) {}

void ScratchProgramArtefact::load() {
    addArtefactToRegistry(std::make_shared<ScratchProgramArtefact>(), kAnomalyUsage);
}

bool ScratchProgramArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        // The inspector itself, built or unpacked in a temporary folder, is no intruder's program.
        if (isOwnProcess(pid)) continue;
        const auto path = executablePathOfPid(pid);
        if (!path) continue;
        std::string_view file = *path;
        if (file.ends_with(kDeletedSuffix)) file.remove_suffix(kDeletedSuffix.size());
        const auto place = suspiciousPlace(file);
        // The script an interpreter runs is judged as its program would be.
        const auto traces = currentDevice().processTraces(pid);
        const std::string script = traces ? traces->script : std::string();
        const auto scriptPlace =
            script.empty() ? std::optional<std::string>() : suspiciousPlace(script);
        if (!place && !scriptPlace) continue;
        // A container's paths are those of its own root: its runtime's concern.
        const auto provenance = currentDevice().provenance(pid);
        if (provenance && provenance->origin == Provenance::Origin::OtherRoot) continue;
        // A chroot is named: its program's path here is the host's, its root a folder beside it.
        const std::string chroot = provenance && !provenance->chrootFolder.empty()
                                       ? format(" (chrooted into %s)", provenance->chrootFolder)
                                       : std::string();
        if (place)
            lines.push_back(format("Program %s: pid %d runs %s%s", *place, pid, *path, chroot));
        if (scriptPlace)
            lines.push_back(
                format("Script %s: pid %d runs %s with %s", *scriptPlace, pid, script, *path));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
