#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device.hpp"

namespace tarnwick {

// A process whose program is on no disk: one running a deleted executable or a memory file.
struct VanishedProgram {
    std::string line;
    // Counted against the host; otherwise only mentioned beside the counted ones.
    bool counted;
};

// The rule that tells an intruder's program from the few legitimate ones that run off disk:
// - a memory file counts, except one sealed against writing: container runtimes and sandboxes
//   (runc's "runc_cloned:/proc/self/exe", a sandbox's "sealed-" copy of its helper) run an
//   immutable copy of their own program so that nothing can overwrite it, while fileless
//   malware writes its code into a plain memory file and runs it;
// - a deleted executable counts, except where a file stands at its path again (a package or
//   an administrator updated the program while it ran, as every upgrade of a service does),
//   unless its package's lists are older than the change and the running file is not the
//   package's: then no upgrade put the new file there;
// - a process of another root file system (a container) is its runtime's concern: not counted.
std::optional<VanishedProgram> vanishedProgram(std::int32_t pid, const Provenance& provenance);

}  // namespace tarnwick
