#pragma once

#include "core/verdict_info_item.hpp"

namespace tarnwick {

// The Overview's jailbreak verdict.
class JailBreakInfoItem : public VerdictInfoItem {
  public:
    JailBreakInfoItem();
    static void load();
};

}  // namespace tarnwick
