#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

// A process as a sampling of the listing first saw it: its pid, program and parent (0: not
// asked).
struct SampledProcess {
    std::int32_t pid = 0;
    std::string program;
    std::int32_t parent = 0;
};

// The programs that keep changing their pid, from the processes a run of listings first saw, in
// order, and the last listing (sorted): a program seen under at least three pids, every one but
// the last gone from the last listing, every one but the first started by another of them or
// left to pid 1. A shell's loop or a test runner starting one program again and again stays the
// parent of every copy, and a daemon's workers stay listed: neither is restless.
std::vector<RestlessProgram> restlessAmong(const std::vector<SampledProcess>& seen,
                                           const std::vector<std::int32_t>& lastListing);

}  // namespace tarnwick
