/*
 * Logs the host's memory use as a side effect of creating its one item, which load() then adds to
 * the registry. The constructor calls totalMemory(), so the line with the byte counts is written
 * before the "TOTAL MEMORY" line, whose argument is none.
 */
#include "info/current_device_info_item.hpp"

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "info/vm_statistics.hpp"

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
    const VmPages pages = fetchVmPages();
    // The page counts are summed in 32 bits, as the device sums them.
    const std::uint32_t usedPages = pages.active + pages.inactive + pages.wired;
    // The page size is 64 bits wide, so this product is too; only the log call below narrows it.
    const std::uint64_t used = usedPages * pages.pageSize;
    const std::uint64_t free = pages.free * pages.pageSize;
    const std::uint64_t total = used + free;
    NSLog("used: %u free: %u total: %u", static_cast<std::uint32_t>(used),
          static_cast<std::uint32_t>(free), static_cast<std::uint32_t>(total));
    return std::nullopt;
}

}  // namespace tarnwick
