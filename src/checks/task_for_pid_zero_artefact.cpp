/*
 * Asks the kernel for the task port of process 0 and passes when the request is refused; load()
 * registers the check under the jailbreak usage.
 */
#include "checks/task_for_pid_zero_artefact.hpp"

#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("TaskForPidZeroArtefact", &TaskForPidZeroArtefact::load);
}  // namespace

TaskForPidZeroArtefact::TaskForPidZeroArtefact()
    : FixedArtefact({"vexmoor.artefact.taskForPidZero", "TaskForPidZero not available",
                     "TaskForPidZero is available", 703}) {}

void TaskForPidZeroArtefact::load() {
    addArtefactToRegistry(std::make_shared<TaskForPidZeroArtefact>(), kJailbreakUsage);
}

bool TaskForPidZeroArtefact::getFact() {
    if (notApplicable()) return true;
    darwin::task_t kernelTask = 0;
    // Any result but KERN_SUCCESS passes, whatever the reason for the refusal.
    return darwin::task_for_pid(darwin::mach_task_self(), 0, &kernelTask) != darwin::KERN_SUCCESS;
}

}  // namespace tarnwick
