#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// The Overview's jailbreak verdict, computed on the first read and kept for the run.
class JailBreakInfoItem : public InfoItem {
  public:
    JailBreakInfoItem();
    static void load();
    Text details() override;
    // Until the verdict is computed: it evaluates every fact of its usage.
    bool valueIsSlow() override;
};

}  // namespace tarnwick
