#include "info/vm_statistics.hpp"

#include "foundation/log.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {

VmPages fetchVmPages() {
    const host_t host = mach_host_self();
    VmPages pages;
    vm_size_t pageSize = 0;
    host_page_size(host, &pageSize);
    pages.pageSize = pageSize;
    integer_t words[HOST_VM_INFO_COUNT] = {};
    mach_msg_type_number_t count = HOST_VM_INFO_COUNT;
    pages.read = host_statistics(host, HOST_VM_INFO, words, &count) == KERN_SUCCESS;
    if (!pages.read) NSLog("Failed to fetch vm statistics");
    for (std::size_t i = 0; i < pages.counts.size(); ++i) {
        pages.counts[i] = static_cast<std::uint32_t>(words[i]);
    }
    return pages;
}

}  // namespace tarnwick
