#include "process/process_probe.hpp"

#include <optional>

#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"

namespace tarnwick {
namespace {

struct ProcessScan {
    std::optional<std::optional<std::vector<std::int32_t>>> listed;
    std::optional<std::vector<ProbedProcess>> probed;
};

// The open evaluation's scan on this thread; none outside an evaluation.
thread_local std::optional<ProcessScan> openScan;

// Why a listed process that still answers tells nothing of itself, so that it is a row rather
// than a gap; none for one that tells its parent (a kernel thread, which has no identity) or has
// ended since the listing.
std::optional<std::string> unreadableReason(std::int32_t pid) {
    if (currentDevice().parentOf(pid) || !currentDevice().processAnswers(pid)) return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto all = currentDevice().mounts();
    if (!all) return "entries unreadable; mounts not examined (" + std::string(all.reason()) + ")";
    for (const auto& mount : *all) {
        if (mount.mountPoint == folder) return std::string("hidden by a mount");
    }
    return std::string("entries unreadable");
}

std::vector<ProbedProcess> probeUncached() {
    std::vector<ProbedProcess> found;
    if (const auto listed = listedProcessIds()) {
        // A complete list: no pid is left out, however wide the gaps between them.
        for (const std::int32_t pid : *listed) {
            if (auto identity = csIdentityOfPid(pid)) {
                found.push_back({pid, std::move(*identity)});
            } else if (auto reason = unreadableReason(pid)) {
                found.push_back({pid, std::move(*reason)});
            }
        }
        return found;
    }
    for (std::int32_t pid = 1; pid <= kPidMax; ++pid) {
        if (auto identity = csIdentityOfPid(pid)) {
            found.push_back({pid, std::move(*identity)});
            continue;
        }
        if (static_cast<int>(found.size()) >= kProbeMinimum && pid > found.back().pid + kProbeGap)
            break;
    }
    return found;
}

}  // namespace

std::optional<std::vector<std::int32_t>> relistedProcessIds() {
    // The list can grow between the two calls; room for a few more keeps the newest ones.
    const int count = darwin::proc_listallpids(nullptr, 0);
    if (count < 0) return std::nullopt;
    std::vector<darwin::pid_t> pids(static_cast<std::size_t>(count) + 32);
    const int filled = darwin::proc_listallpids(
        pids.data(), static_cast<int>(pids.size() * sizeof(darwin::pid_t)));
    pids.resize(static_cast<std::size_t>(std::max(filled, 0)));
    return pids;
}

std::optional<std::vector<std::int32_t>> listedProcessIds() {
    if (!openScan) return relistedProcessIds();
    if (!openScan->listed) openScan->listed = relistedProcessIds();
    return *openScan->listed;
}

std::vector<ProbedProcess> probeProcesses() {
    if (!openScan) return probeUncached();
    if (!openScan->probed) openScan->probed = probeUncached();
    return *openScan->probed;
}

std::vector<std::int32_t> runningProcessIds() {
    if (auto listed = listedProcessIds()) return std::move(*listed);
    std::vector<std::int32_t> pids;
    for (const auto& process : probeProcesses())
        pids.push_back(process.pid);
    return pids;
}

ProcessScanScope::ProcessScanScope() : outermost_(!openScan) {
    if (!outermost_) return;
    openScan.emplace();
    if (hasCurrentDevice()) currentDevice().evaluationStarted();
}

ProcessScanScope::~ProcessScanScope() {
    if (!outermost_) return;
    openScan.reset();
    // A scope may close after the device is gone (at exit, between tests).
    if (hasCurrentDevice()) currentDevice().evaluationEnded();
}

}  // namespace tarnwick
