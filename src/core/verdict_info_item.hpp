#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// An overview row that shows the verdict of one usage. On a device whose answers never change
// (a recording) the verdict is computed on the first read and kept for the run. On one whose
// answers change it is the verdict last published (ShownVerdicts), by a fact screen or the
// evaluation in the background; "…" while that is awaited; computed on the read only when no
// evaluation has given one and none is under way (a one-shot `show`). Such a row is live: the
// screen's timer reads it again, which costs nothing until a new verdict is published.
class VerdictInfoItem : public InfoItem {
  public:
    explicit VerdictInfoItem(int usage) : usage_(usage) {}
    Text details() override;
    // Until the verdict is computed: it evaluates every fact of its usage.
    bool valueIsSlow() override;
    bool dynamic() override;

  private:
    int usage_;
};

}  // namespace tarnwick
