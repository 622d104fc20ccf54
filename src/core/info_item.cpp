/*
 * Supplies the shared helpers of information items: a description for logs, registration with the
 * process-wide manager, and the building of identifiers.
 */
#include "core/info_item.hpp"

#include <cctype>
#include <cstdlib>
#include <typeinfo>

#include "core/info_item_manager.hpp"
#include "foundation/format.hpp"
#include "foundation/log.hpp"

namespace tarnwick {

std::string InfoItem::description() const {
    return defaultDescription(classNameOf(typeid(*this)), this);
}

void InfoItem::addInfoItemToRegistry(const std::shared_ptr<InfoItem>& item) {
    NSLog("Adding InfoItem: %@", item);
    InfoItemManager::registerInfoItem(item);
}

std::string itemIdentifier(std::string_view prefix, std::string_view member) {
    std::string id(prefix);
    id += '.';
    for (char c : member) {
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char. "Free Memory" under "ram" becomes "ram.free_memory".
        id += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return id;
}

}  // namespace tarnwick
