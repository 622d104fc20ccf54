#include "checks/disguised_thread_artefact.hpp"

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("DisguisedThreadArtefact", &DisguisedThreadArtefact::load);

bool bracketed(const std::string& name) {
    return name.size() >= 2 && name.front() == '[' && name.back() == ']';
}

}  // namespace

DisguisedThreadArtefact::DisguisedThreadArtefact()
    : FixedArtefact({"vexmoor.artefact.disguisedthread", "No process disguised as a kernel thread",
                     "Found process disguised as a kernel thread", 610, kLinuxProfile}) {}

void DisguisedThreadArtefact::load() {
    addArtefactToRegistry(std::make_shared<DisguisedThreadArtefact>(), kAnomalyUsage);
}

bool DisguisedThreadArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        const auto traces = currentDevice().processTraces(pid);
        if (!traces || (!bracketed(traces->name) && !bracketed(traces->commandName))) continue;
        // A kernel thread runs no program and has no command line; where another user's
        // program cannot be read, its command line still tells. Being a child of kthreadd
        // (pid 2) proves nothing: the helpers the kernel starts in user space (modprobe, a
        // core_pattern pipe's program) are its children too, and run whatever they were given.
        const auto parent = currentDevice().parentOf(pid);
        const auto path = executablePathOfPid(pid);
        if (!path && traces->commandName.empty()) continue;
        lines.push_back(
            format("Disguised as a kernel thread: pid %d calls itself %s and runs %s, "
                   "started by pid %d",
                   pid, bracketed(traces->commandName) ? traces->commandName : traces->name,
                   path ? *path : std::string("an unreadable program"), parent.value_or(0)));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
