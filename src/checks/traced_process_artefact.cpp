/*
 * Reports processes traced by something other than their own user's debugger. For each running
 * process with a tracer, getFact looks up the tracer's user and program, and excuses it only when
 * the user is the same and the program is a known debugger or the traced program itself. Whatever
 * cannot be learned about the tracer counts against it.
 */
#include "checks/traced_process_artefact.hpp"

#include <string_view>

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("TracedProcessArtefact", &TracedProcessArtefact::load);

// The debuggers and tracers a developer attaches to a program of their own.
bool isDebugger(std::string_view path) {
    static constexpr std::string_view kDebuggers[] = {"gdb",  "gdbserver",   "strace", "ltrace",
                                                      "lldb", "lldb-server", "rr"};
    // The whole file name must match: "/usr/bin/gdb" is a debugger here, "/usr/bin/gdb.old" is
    // not.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    for (const auto debugger : kDebuggers) {
        if (name == debugger) return true;
    }
    return false;
}

}  // namespace

TracedProcessArtefact::TracedProcessArtefact()
    : FixedArtefact({"vexmoor.artefact.tracedprocess", "No process traced by a stranger",
                     "Found process traced by a stranger", 611, kLinuxProfile}) {}

void TracedProcessArtefact::load() {
    addArtefactToRegistry(std::make_shared<TracedProcessArtefact>(), kAnomalyUsage);
}

bool TracedProcessArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        const auto traced = currentDevice().processTraces(pid);
        // A tracer of 0 means that nobody traces the process.
        if (!traced || traced->tracer == 0) continue;
        const auto tracer = currentDevice().processTraces(traced->tracer);
        const auto tracerPath = executablePathOfPid(traced->tracer);
        const auto tracedPath = executablePathOfPid(pid);
        // A tracer that exits during the walk may have no traces left; it then cannot count as the
        // same user, and the process is reported.
        const bool sameUser = tracer && tracer->user == traced->user;
        // User 1000's strace on user 1000's program is excused, but the same strace run by root is
        // reported. Both paths must be readable before they are compared, so two unreadable
        // programs never pass as equal.
        if (sameUser && tracerPath &&
            (isDebugger(*tracerPath) || (tracedPath && *tracerPath == *tracedPath)))
            continue;
        lines.push_back(format("Traced process: pid %d (%s, user %u) is traced by pid %d (%s, %s)",
                               pid, tracedPath ? *tracedPath : traced->name, traced->user,
                               traced->tracer,
                               tracerPath ? *tracerPath : std::string("program unreadable"),
                               tracer ? format("user %u", tracer->user) : "user unknown"));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
