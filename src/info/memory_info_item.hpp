#pragma once

#include <array>
#include <cstdint>

#include "core/info_item.hpp"

namespace tarnwick {

// wired, active, inactive, other, free and total bytes; `statisticsRead` is false when the
// virtual-memory statistics could not be fetched, and the four page-based counts are then 0.
struct MemoryList {
    std::array<std::uint64_t, 6> bytes{};
    bool statisticsRead = false;
};

// The memory rows: wired, active, inactive, other and free memory with their shares of the
// physical memory, the total and a bar graph.
class MemoryInfoItem : public InfoItem {
  public:
    static std::shared_ptr<MemoryInfoItem> initMemoryWithType(int type);
    explicit MemoryInfoItem(int type);

    static void load();
    static MemoryList getMemory();
    static std::optional<Color> colorForType(int type);

    Text uuid() override { return itemIdentifier("vexmoor.infoItem.memory", title().value_or("")); }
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
