#include "checks/non_apple_daemon_artifact.hpp"

#include "checks/offender_name.hpp"
#include "checks/vanished_program_rule.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "process/code_signature.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("NonAppleDaemonArtifact", &NonAppleDaemonArtifact::load);

// Daemons are the processes the init process (launchd, pid 1) starts that are not applications.
bool isDaemon(std::int32_t pid) {
    darwin::proc_bsdinfo info{};
    if (darwin::proc_pidinfo(pid, darwin::PROC_PIDTBSDINFO, 0, &info, sizeof info) <= 0)
        return false;
    if (info.pbi_ppid != 1) return false;
    const auto path = executablePathOfPid(pid);
    return !path || path->find(".app/") == std::string::npos;
}

}  // namespace

NonAppleDaemonArtifact::NonAppleDaemonArtifact()
    : FixedArtefact({"vexmoor.artefact.nonappledaemon", "No non Apple daemon found",
                     "Found non Apple daemon", 601}) {}

void NonAppleDaemonArtifact::load() {
    addArtefactToRegistry(std::make_shared<NonAppleDaemonArtifact>(), kAnomalyUsage);
}

bool NonAppleDaemonArtifact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines, mentions;
    for (const std::int32_t pid : runningProcessIds()) {
        // A host without code signatures vouches for its programs by their files: a program
        // that is on no disk is vouched for by nothing.
        if (const auto provenance = currentDevice().provenance(pid)) {
            const auto vanished = vanishedProgram(pid, *provenance);
            if (vanished) {
                (vanished->counted ? lines : mentions)
                    .push_back(format("Non Apple Daemon: %s", vanished->line));
            }
            continue;
        }
        // A process whose signature status cannot be read is passed over; an operating-system
        // component is a platform binary.
        const std::uint32_t status = csStatusOfPid(pid);
        if (status == 0 || (status & CS_PLATFORM_BINARY) || !isDaemon(pid)) continue;
        const auto identity = csIdentityOfPid(pid);
        lines.push_back(
            format("Non Apple Daemon: %s", identity ? *identity : displayNameOfPid(pid)));
    }
    // What the rule leaves uncounted is named beside a failure, never a failure by itself.
    if (!lines.empty()) lines.insert(lines.end(), mentions.begin(), mentions.end());
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
