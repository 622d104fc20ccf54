#pragma once

#include <vector>

#include "core/info_item.hpp"

namespace tarnwick {

// The place for the TCP connection list: reads the kernel's list into the log and shows "".
class NetstatInfoItem : public InfoItem {
  public:
    // Named after the disk rows' initialiser, as the family always was.
    static std::shared_ptr<NetstatInfoItem> initDiskWithType(int type);
    explicit NetstatInfoItem(int type);

    static void load();
    static std::vector<Text> getNetstat();
    static std::optional<Color> colorForType(int type);

    Text uuid() override {
        return itemIdentifier("vexmoor.infoItem.netstat", title().value_or(""));
    }
    Text details() override;
    Text preferedSection() override { return "Support"; }
    std::shared_ptr<View> graphView() override { return nullptr; }
    std::optional<Color> color() override { return colorForType(type_); }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

  private:
    int type_;
};

}  // namespace tarnwick
