/*
 * Adds a row to the Security section that shows the text the current device gives for a partial
 * reading.
 */
#include "core/partial_run_info_item.hpp"

#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("PartialRunInfoItem", &PartialRunInfoItem::load);
}  // namespace

PartialRunInfoItem::PartialRunInfoItem() {
    setUuid("vexmoor.infoItem.PartialRun");
    setTitle("Partial run");
    setPreferedSection("Security");
    // Read once, at construction; the guard leaves the details unset without a device.
    if (hasCurrentDevice()) setDetails(currentDevice().partialReading());
}

void PartialRunInfoItem::load() {
    if (hasCurrentDevice() && currentDevice().partialReading())
        addInfoItemToRegistry(std::make_shared<PartialRunInfoItem>());
}

}  // namespace tarnwick
