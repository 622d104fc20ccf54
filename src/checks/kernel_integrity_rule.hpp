#pragma once

#include <string>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

// What a Linux kernel's own integrity switches say about the code it runs. Each line is a
// weakness weaker than what the kernel and Debian ship:
// - taint F (a module loaded by force, past its version and signature checks) or R (a module
//   removed by force): nothing a stock host does;
// - taint O (an out-of-tree module) or E (an unsigned module) that no listed module carries:
//   the module that set it hides from the module list, as kernel rootkits do, or was removed.
//   Listed modules with those marks (DKMS drivers: VirtualBox, ZFS, NVIDIA) are only named;
// - with Secure Boot on, kernel lockdown "none" or module signatures not enforced, which Debian
//   switches on under Secure Boot.
// Taint P (proprietary), W (a warning), the crash bits and K (live patch) are not intrusions.
struct KernelIntegrityFindings {
    std::vector<std::string> weaknesses;
    std::vector<std::string> mentions;
};
KernelIntegrityFindings judgeKernelIntegrity(const KernelIntegrity& integrity);

// The kernel-integrity fact's details: each weakness, then the listed modules' marks beside them;
// none when there is no weakness.
std::vector<std::string> kernelIntegrityLines(const KernelIntegrity& integrity);

}  // namespace tarnwick
