#pragma once

#include <string>

#include "core/info_item.hpp"

namespace tarnwick {

// Processor name (type 1), operating-system version (type 2) and kernel release (type 3),
// computed once when the item is created.
class SystemInfoItem : public InfoItem {
  public:
    explicit SystemInfoItem(int type);

    static void load();
    static std::string cpuName();
    static Text cpuNameFromModel(const std::string& board);
    static Text cpuNameFromType(const std::string& product);

    Text uuid() override { return itemIdentifier("vexmoor.infoItem.system", title().value_or("")); }
    Text preferedSection() override { return "Support"; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

  private:
    int type_;
};

}  // namespace tarnwick
