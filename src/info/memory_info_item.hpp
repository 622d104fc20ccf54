#pragma once

#include <array>
#include <cstdint>

#include "info/typed_info_item.hpp"

namespace tarnwick {

// The memory rows, by their type number.
enum class MemoryRow { Wire, Active, Inactive, Other, Free, Total, Graph };

// The bytes of each row from Wire to Total, in that order; `statisticsRead` is false when the
// virtual-memory statistics could not be fetched, and the four page-based counts are then 0.
struct MemoryList {
    std::array<std::uint64_t, 6> bytes{};
    bool statisticsRead = false;
    std::uint64_t of(MemoryRow row) const { return bytes.at(static_cast<std::size_t>(row)); }
};

// The memory rows: wired, active, inactive, other and free memory with their shares of the
// physical memory, the total and a bar graph.
class MemoryInfoItem : public TypedInfoItem<MemoryInfoItem> {
  public:
    static constexpr const char* kIdentifierPrefix = "vexmoor.infoItem.memory";

    static std::shared_ptr<MemoryInfoItem> initMemoryWithType(int type);
    explicit MemoryInfoItem(int type);

    static void load();
    static MemoryList getMemory();
    static std::optional<Color> colorForType(int type);

    Text details() override;
    std::optional<ItemGraphic> graphic() override;
    // Every memory row keeps the share in use (all but the free memory) of each reading.
    bool keepsHistory() override { return true; }
    const SampleHistory* history() override;
};

}  // namespace tarnwick
