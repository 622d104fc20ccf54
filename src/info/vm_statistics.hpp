#pragma once

#include <array>
#include <cstdint>

namespace tarnwick {

// The host's page size and its free, active, inactive and wired page counts, in that order.
struct VmPages {
    std::uint64_t pageSize = 0;
    std::array<std::uint32_t, 4> counts{};
    bool read = false;
};

// Asks the host for its page size and virtual-memory statistics. A failed fetch writes
// "Failed to fetch vm statistics" and leaves the counts at 0.
VmPages fetchVmPages();

}  // namespace tarnwick
