#include "info/current_device_info_item.hpp"

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("CurrentDeviceInfoItem", &CurrentDeviceInfoItem::load);
}  // namespace

CurrentDeviceInfoItem::CurrentDeviceInfoItem() {
    NSLog("TOTAL MEMORY: %@", totalMemory());
}

void CurrentDeviceInfoItem::load() {
    addInfoItemToRegistry(std::make_shared<CurrentDeviceInfoItem>());
}

Text CurrentDeviceInfoItem::uuid() {
    return itemIdentifier("vexmoor.infoItem.currentDevice", format("%@", variable_));
}

Text CurrentDeviceInfoItem::totalMemory() {
    const host_t host = mach_host_self();
    vm_size_t pageSize = 0;
    host_page_size(host, &pageSize);
    integer_t words[HOST_VM_INFO_COUNT] = {};
    mach_msg_type_number_t count = HOST_VM_INFO_COUNT;
    if (host_statistics(host, HOST_VM_INFO, words, &count) != KERN_SUCCESS) {
        NSLog("Failed to fetch vm statistics");
    }
    const auto page = [&](int index) { return static_cast<natural_t>(words[index]); };
    const natural_t usedPages = page(1) + page(2) + page(3);  // active + inactive + wired
    const std::uint64_t used = usedPages * pageSize;
    const std::uint64_t free = page(0) * pageSize;
    const std::uint64_t total = used + free;
    NSLog("used: %u free: %u total: %u", static_cast<std::uint32_t>(used),
          static_cast<std::uint32_t>(free), static_cast<std::uint32_t>(total));
    return std::nullopt;
}

}  // namespace tarnwick
