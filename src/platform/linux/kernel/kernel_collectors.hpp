#pragma once

// What the kernel holds live or sets at boot, each trace collected by one function over the
// host's context.

#include <vector>

#include "platform/device.hpp"
#include "platform/linux/host_context.hpp"

namespace tarnwick {
// /proc/self/mountinfo.
Answer<std::vector<Mount>> collectMounts(HostContext& host);
// sysctl.d and its kin, in the order the host applies them; read at most once per refresh, since
// each of the switches asks.
Answer<std::vector<BootSetting>> collectBootSettings(HostContext& host);
// The kernel's taint, the marks of its modules, module signing, lockdown and Secure Boot; each
// left out where the kernel has none.
Answer<KernelIntegrity> collectKernelIntegrity(HostContext& host);

}  // namespace tarnwick
