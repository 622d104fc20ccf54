#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "info/typed_info_item.hpp"

namespace tarnwick {

// The disk rows: used, free and total space of the documents folder's file system, and a graph.
class DiskInfoItem : public TypedInfoItem<DiskInfoItem> {
  public:
    static constexpr const char* kIdentifierPrefix = "vexmoor.infoItem.disk";

    static std::shared_ptr<DiskInfoItem> initDiskWithType(int type);
    explicit DiskInfoItem(int type);

    static void load();
    // used, free and total bytes; none when the file system's statistics cannot be read.
    static std::optional<std::array<std::uint64_t, 3>> getDisk();
    static std::optional<Color> colorForType(int type);

    Text details() override;
    std::optional<ItemGraphic> graphic() override;
    // Every disk row keeps the share of the space in use of each reading.
    bool keepsHistory() override { return true; }
    const SampleHistory* history() override;
};

}  // namespace tarnwick
