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
// The list asked anew, even within an evaluation: for a check that looks twice to tell a hidden
// process from one that started meanwhile.
std::optional<std::vector<std::int32_t>> relistedProcessIds();

// The pids to examine: the kernel's list where the device allows it, else the probed ones.
std::vector<std::int32_t> runningProcessIds();

// One evaluation of the facts: while one is open on a thread, the process list and the probe are
// taken once and every check sees the same answer; the outermost one's end forgets them, so the
// next evaluation scans anew. Evaluations nest.
class ProcessScanScope {
  public:
    ProcessScanScope();
    ~ProcessScanScope();
    ProcessScanScope(const ProcessScanScope&) = delete;
    ProcessScanScope& operator=(const ProcessScanScope&) = delete;

  private:
    bool outermost_;
};

}  // namespace tarnwick
