#pragma once

#include "core/info_item.hpp"

namespace tarnwick {

// The Overview's one row that opens the process screen.
class ProcessListInfoItem : public InfoItem {
  public:
    static void load();

    Text uuid() override { return "vexmoor.infoItem.ProcessList"; }
    Text title() override { return "Processes"; }
    Text details() override { return ""; }
    Text preferedSection() override { return "ProcessList"; }
    Text segue() override { return "ProcessListSegue"; }
};

}  // namespace tarnwick
