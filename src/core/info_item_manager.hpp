#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/info_item.hpp"

namespace tarnwick {

// The process-wide registry of information items, keyed by exact identifier.
class InfoItemManager {
  public:
    using Map = std::unordered_map<std::string, std::shared_ptr<InfoItem>>;

    static InfoItemManager& instance();
    // Stores the item under its uuid; a later item under the same identifier replaces it.
    static void registerInfoItem(const std::shared_ptr<InfoItem>& item);
    static std::shared_ptr<InfoItem> getInfoItem(std::string_view identifier);
    static const Map& getAllInfoItems();
    static std::int32_t numberOfInfoItems();

    Map infoItems;
};

}  // namespace tarnwick
