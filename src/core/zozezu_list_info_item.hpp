#pragma once

#include "core/verdict_info_item.hpp"

namespace tarnwick {

// The Overview's anomaly verdict.
class ZozezuListInfoItem : public VerdictInfoItem {
  public:
    ZozezuListInfoItem();
    static void load();
};

}  // namespace tarnwick
