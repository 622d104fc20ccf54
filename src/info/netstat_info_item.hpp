#pragma once

#include <vector>

#include "info/typed_info_item.hpp"

namespace tarnwick {

// The place for the TCP connection list: reads the kernel's list into the log, once a run, and
// shows "".
class NetstatInfoItem : public TypedInfoItem<NetstatInfoItem> {
  public:
    static constexpr const char* kIdentifierPrefix = "vexmoor.infoItem.netstat";

    // Named after the disk rows' initialiser, as the family always was.
    static std::shared_ptr<NetstatInfoItem> initDiskWithType(int type);
    explicit NetstatInfoItem(int type);

    static void load();
    static std::vector<Text> getNetstat();
    static std::optional<Color> colorForType(int type);

    Text details() override;
    std::optional<ItemGraphic> graphic() override { return std::nullopt; }
};

}  // namespace tarnwick
