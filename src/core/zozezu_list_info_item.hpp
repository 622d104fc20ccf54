#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// The Overview's anomaly verdict, computed on the first read and kept for the run.
class ZozezuListInfoItem : public InfoItem {
  public:
    ZozezuListInfoItem();
    static void load();
    Text details() override;
    // Until the verdict is computed: it evaluates every fact of its usage.
    bool valueIsSlow() override;
};

}  // namespace tarnwick
