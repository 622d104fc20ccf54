/*
 * Recognises this program's processes by pid, or by a direct parent or child link plus an equal
 * executable path.
 */
#include "checks/own_process.hpp"

#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"

namespace tarnwick {

bool isOwnProcess(std::int32_t pid) {
    const std::int32_t own = darwin::getpid();
    if (pid == own) return true;
    const auto parent = currentDevice().parentOf(pid);
    const auto ownParent = currentDevice().parentOf(own);
    // Kinship alone proves nothing: the shell that started this process is its parent too.
    if (!(parent && *parent == own) && !(ownParent && *ownParent == pid)) return false;
    const auto program = executablePathOfPid(pid);
    const auto ownProgram = executablePathOfPid(own);
    return program && ownProgram && *program == *ownProgram;
}

}  // namespace tarnwick
