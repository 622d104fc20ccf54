#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/info_item.hpp"

namespace tarnwick {

// The disk rows: used, free and total space of the documents folder's file system, and a graph.
class DiskInfoItem : public InfoItem {
  public:
    static std::shared_ptr<DiskInfoItem> initDiskWithType(int type);
    explicit DiskInfoItem(int type);

    static void load();
    // used, free and total bytes; none when the file system's statistics cannot be read.
    static std::optional<std::array<std::uint64_t, 3>> getDisk();
    static std::optional<Color> colorForType(int type);

    Text uuid() override { return itemIdentifier("vexmoor.infoItem.disk", title().value_or("")); }
    Text details() override;
    Text preferedSection() override { return "Support"; }
    std::shared_ptr<View> graphView() override;
    std::optional<Color> color() override { return colorForType(type_); }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

  private:
    int type_;
};

}  // namespace tarnwick
