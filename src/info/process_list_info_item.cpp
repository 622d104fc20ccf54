/*
 * Puts one shared row into the item registry through its load hook; the row takes no readings.
 */
#include "info/process_list_info_item.hpp"

#include "foundation/load_phase.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("ProcessListInfoItem", &ProcessListInfoItem::load);
}  // namespace

void ProcessListInfoItem::load() {
    addInfoItemToRegistry(std::make_shared<ProcessListInfoItem>());
}

}  // namespace tarnwick
