#include "checks/cs_flag_check_artefact.hpp"

#include "checks/offender_name.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "process/code_signature.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("CSFlagCheckArtefact", &CSFlagCheckArtefact::load);

// A system program (a platform binary) starts valid, hardened and killed on an invalid page, and
// is neither debuggable nor an installer. Jailbreaks that "platformize" their tools or loosen
// system programs add the last three flags and clear the hardening ones.
bool hasManipulatedFlags(std::uint32_t status) {
    if (!(status & CS_PLATFORM_BINARY)) return false;
    const std::uint32_t required = CS_VALID | CS_HARD | CS_KILL;
    const std::uint32_t forbidden = CS_GET_TASK_ALLOW | CS_INSTALLER | CS_DEBUGGED;
    return (status & required) != required || (status & forbidden) != 0;
}

}  // namespace

CSFlagCheckArtefact::CSFlagCheckArtefact()
    : FixedArtefact({"vexmoor.artefact.csflags", "No application with manipulated CS flags found",
                     "Found Application with manipulated CS flags", 601}) {}

void CSFlagCheckArtefact::load() {
    addArtefactToRegistry(std::make_shared<CSFlagCheckArtefact>(), kAnomalyUsage);
}

bool CSFlagCheckArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        // A process whose status cannot be read (or that has exited) is passed over.
        const std::uint32_t status = csStatusOfPid(pid);
        if (status == 0 || !hasManipulatedFlags(status)) continue;
        lines.push_back(format("weird CS flags: %s", displayNameOfPid(pid)));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
