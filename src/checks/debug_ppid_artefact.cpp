/*
 * Asks the kernel for the process's own record and looks for two signs: the traced flag and a
 * parent whose program name is in a fixed list. Signs found are joined in detectionMethod_, which
 * serves both as the verdict, having no value when nothing was seen, and as the text in the
 * failure title. A record that cannot be read yields no sign and passes.
 */
#include "checks/debug_ppid_artefact.hpp"

#include <string_view>

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("DebugPPIDArtefact", &DebugPPIDArtefact::load);

// Programs that start the process they debug as their child.
constexpr std::string_view kDebuggers[] = {"debugserver", "lldb",   "lldb-server", "gdb",
                                           "gdbserver",   "strace", "ltrace"};

bool isDebugger(std::int32_t pid) {
    char path[darwin::PROC_PIDPATHINFO_MAXSIZE];
    if (darwin::proc_pidpath(pid, path, sizeof path) <= 0) return false;
    std::string_view name(path);
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text stays;
    // "/usr/bin/lldb" loses 9 characters and leaves "lldb".
    name.remove_prefix(name.rfind('/') + 1);
    for (const auto debugger : kDebuggers) {
        if (name == debugger) return true;
    }
    return false;
}

}  // namespace

DebugPPIDArtefact::DebugPPIDArtefact()
    : FixedArtefact(
          {"vexmoor.artefact.debugppid", "Debugger not attached", "Debugger attached (%@)", 601}) {}

void DebugPPIDArtefact::load() {
    addArtefactToRegistry(std::make_shared<DebugPPIDArtefact>(), kAnomalyUsage);
}

Text DebugPPIDArtefact::titleFactFailed() {
    return format("Debugger attached (%@)", detectionMethod_);
}

void DebugPPIDArtefact::addDetectionMethod(const char* name) {
    // Both signs together read "traced, debugger parent".
    detectionMethod_ = detectionMethod_ ? *detectionMethod_ + ", " + name : std::string(name);
}

bool DebugPPIDArtefact::getFact() {
    if (notApplicable()) return true;
    // Signs kept from an earlier evaluation would fail this one too and pile up in the title.
    detectionMethod_.reset();
    darwin::proc_bsdinfo info{};
    if (darwin::proc_pidinfo(darwin::getpid(), darwin::PROC_PIDTBSDINFO, 0, &info, sizeof info) >
        0) {
        // The kernel marks a process that a debugger has attached to.
        if (info.pbi_flags & darwin::PROC_FLAG_TRACED) addDetectionMethod("traced");
        // A debugger that launched the application is its parent.
        if (isDebugger(static_cast<std::int32_t>(info.pbi_ppid)))
            addDetectionMethod("debugger parent");
    }
    return !detectionMethod_;
}

}  // namespace tarnwick
