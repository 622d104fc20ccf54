/*
 * Stores information items in one process-wide hash map, which the static functions reach through
 * instance; its iteration order is unspecified, so callers that need an order must sort.
 */
#include "core/info_item_manager.hpp"

#include "foundation/process_wide.hpp"

namespace tarnwick {

InfoItemManager& InfoItemManager::instance() {
    return processWide<InfoItemManager>();
}

void InfoItemManager::registerInfoItem(const std::shared_ptr<InfoItem>& item) {
    if (!item) return;
    // The uuid is read once, at registration. Items without one share the empty key, where the
    // latest replaces the one before.
    instance().infoItems[item->uuid().value_or("")] = item;
}

std::shared_ptr<InfoItem> InfoItemManager::getInfoItem(std::string_view identifier) {
    const auto& items = instance().infoItems;
    const auto it = items.find(std::string(identifier));
    return it == items.end() ? nullptr : it->second;
}

const InfoItemManager::Map& InfoItemManager::getAllInfoItems() {
    return instance().infoItems;
}

std::int32_t InfoItemManager::numberOfInfoItems() {
    return static_cast<std::int32_t>(instance().infoItems.size());
}

}  // namespace tarnwick
