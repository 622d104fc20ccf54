#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// A battery row family that registers no item: no screen shows battery information.
class BatteryInfoItem : public InfoItem {
  public:
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

  private:
    int type_ = 0;
};

}  // namespace tarnwick
