#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct ProbedProcess {
    std::int32_t pid;
    std::string identity;
};

// The platform's largest process id: probing never goes beyond it.
inline constexpr std::int32_t kPidMax = 99999;
// Probing ends at the first unanswered pid this far above the highest one found...
inline constexpr std::int32_t kProbeGap = 10000;
// ...once at least this many processes were found.
inline constexpr int kProbeMinimum = 11;

// Every process whose code-signing identity the kernel answers, ascending by pid. Where the
// device lets an application list its processes, each listed pid is asked; otherwise pids are
// probed from 1 upward until the gap rule (or the largest pid) ends the probe.
std::vector<ProbedProcess> probeProcesses();

// The kernel's list of every pid; nothing where the device does not let an application list its
// processes.
std::optional<std::vector<std::int32_t>> listedProcessIds();

// The pids to examine: the kernel's list where the device allows it, else the probed ones.
std::vector<std::int32_t> runningProcessIds();

}  // namespace tarnwick
