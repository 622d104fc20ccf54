#pragma once

#include <cstdint>

namespace tarnwick {

// The host's page size and its page counts.
struct VmPages {
    std::uint64_t pageSize = 0;
    std::uint32_t free = 0;
    std::uint32_t active = 0;
    std::uint32_t inactive = 0;
    std::uint32_t wired = 0;
    bool read = false;
};

// Asks the host for its page size and virtual-memory statistics. A failed fetch writes
// "Failed to fetch vm statistics" and leaves the counts at 0.
VmPages fetchVmPages();

}  // namespace tarnwick
