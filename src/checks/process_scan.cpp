#include "checks/process_scan.hpp"

#include <string>

#include "platform/darwin.hpp"
#include "process/code_signing_queries.hpp"

namespace tarnwick {

std::vector<std::int32_t> runningProcessIds() {
    // The list can grow between the two calls; room for a few more keeps the newest ones.
    const int count = proc_listallpids(nullptr, 0);
    if (count <= 0) return {};
    std::vector<pid_t> pids(static_cast<std::size_t>(count) + 32);
    const int filled = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    pids.resize(static_cast<std::size_t>(std::max(filled, 0)));
    return pids;
}

std::string displayNameOfPid(std::int32_t pid) {
    if (auto path = executablePathOfPid(pid)) return *path;
    if (auto identity = csIdentityOfPid(pid)) return *identity;
    return std::to_string(pid);
}

}  // namespace tarnwick
