#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// A start-up diagnostic: writes the device's memory use to the log and shows nothing.
class CurrentDeviceInfoItem : public InfoItem {
  public:
    CurrentDeviceInfoItem();

    static void load();
    // Always none; logs used, free and total bytes, each cut to 32 bits.
    static Text totalMemory();

    // The variable name is never set, so the identifier ends in the absent object's text.
    Text uuid() override;
    Text preferedSection() override { return "Support"; }
    const Text& variable() const { return variable_; }
    void setVariable(Text variable) { variable_ = std::move(variable); }

  private:
    Text variable_;
};

}  // namespace tarnwick
