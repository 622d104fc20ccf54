/*
 * Gathers the page size and four page counts from two separate Mach calls into one plain struct,
 * with a flag that tells whether the counts were fetched.
 */
#include "info/vm_statistics.hpp"

#include "foundation/log.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"

namespace tarnwick {

VmPages fetchVmPages() {
    const darwin::host_t host = darwin::mach_host_self();
    VmPages pages;
    darwin::vm_size_t pageSize = 0;
    darwin::host_page_size(host, &pageSize);
    pages.pageSize = pageSize;
    VmStatistics statistics;
    darwin::integer_t words[darwin::HOST_VM_INFO_COUNT] = {};
    // The kernel reads this as the buffer's capacity in words and writes back how many it filled.
    darwin::mach_msg_type_number_t count = darwin::HOST_VM_INFO_COUNT;
    pages.read =
        darwin::host_statistics(host, darwin::HOST_VM_INFO, words, &count) == darwin::KERN_SUCCESS;
    if (!pages.read) NSLog("Failed to fetch vm statistics");
    // The words arrive signed; the cast keeps counts above 2147483647 positive.
    for (std::size_t i = 0; i < statistics.words.size(); ++i)
        statistics.words[i] = static_cast<std::uint32_t>(words[i]);
    pages.free = statistics.free_count();
    pages.active = statistics.active_count();
    pages.inactive = statistics.inactive_count();
    pages.wired = statistics.wire_count();
    return pages;
}

}  // namespace tarnwick
