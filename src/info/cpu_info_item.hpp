#pragma once

#include <array>
#include <mutex>

#include "info/typed_info_item.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {

// The processor sample that every processor row shares: the shares of the last sample, and
// the tick array it was computed from.
struct CpuSampleState {
    CpuSampleState() = default;
    CpuSampleState(const CpuSampleState&) = delete;
    CpuSampleState& operator=(const CpuSampleState&) = delete;
    ~CpuSampleState();

    static CpuSampleState& instance();

    double lastSampleTime = 0;
    std::array<float, 5> cpuShares{};  // user, system, nice, idle, total
    darwin::processor_info_array_t previousTicks = nullptr;
    darwin::mach_msg_type_number_t previousTickCount = 0;
    std::uint32_t processorCount = 1;
    std::mutex cpuLock;
    // The busy share (user, system and nice) of each sample.
    SampleHistory history{"CPU busy"};
};

// The processor rows: user, system, nice and idle shares since the previous sample, their total,
// a bar graph and the load averages.
class CpuInfoItem : public TypedInfoItem<CpuInfoItem> {
  public:
    static constexpr const char* kIdentifierPrefix = "vexmoor.infoItem.cpu";

    static std::shared_ptr<CpuInfoItem> initCpuWithType(int type);
    explicit CpuInfoItem(int type);

    static void load();
    // Samples when the last sample is more than a second old; the five shares.
    static std::array<float, 5> getCPU();
    static std::optional<Color> colorForType(int type);

    Text details() override;
    std::optional<ItemGraphic> graphic() override;
    // Every processor row but the load averages keeps the busy share's history.
    bool keepsHistory() override { return type() != 6; }
    const SampleHistory* history() override;
};

}  // namespace tarnwick
