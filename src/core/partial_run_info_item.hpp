#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// The Overview's word that the verdicts judge only part of the device (Device::partialReading):
// registered only where the device says so, so that a complete run has no such row.
class PartialRunInfoItem : public InfoItem {
  public:
    PartialRunInfoItem();
    static void load();
};

}  // namespace tarnwick
