#include "info/cpu_info_item.hpp"

#include <cmath>

#include "foundation/clock.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("CpuInfoItem", &CpuInfoItem::load);

constexpr double kTimerJitter = 0.1;

// The difference of two 32-bit tick counters modulo 2^32, read as a signed number.
float tickDelta(darwin::integer_t now, darwin::integer_t before) {
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                        static_cast<std::uint32_t>(before)));
}

double wholePercent(float share) {
    return std::isfinite(share) ? std::trunc(share) : 0.0;
}

}  // namespace

CpuSampleState::~CpuSampleState() {
    if (previousTicks)
        darwin::vm_deallocate(darwin::mach_task_self(), previousTicks,
                              previousTickCount * sizeof(darwin::integer_t));
}

CpuSampleState& CpuSampleState::instance() {
    return processWide<CpuSampleState>();
}

std::shared_ptr<CpuInfoItem> CpuInfoItem::initCpuWithType(int type) {
    return std::make_shared<CpuInfoItem>(type);
}

namespace {
constexpr const char* kTitles[] = {"User", "System", "Nice", "Idle", "Total", "Graph", "Load"};
}  // namespace

CpuInfoItem::CpuInfoItem(int type) : TypedInfoItem(type, kTitles, true) {}

void CpuInfoItem::load() {
    registerTypes(7, initCpuWithType);
    CpuSampleState& state = CpuSampleState::instance();
    const int mib[2] = {darwin::CTL_HW, darwin::HW_NCPU};
    std::uint32_t count = 0;
    std::size_t size = sizeof count;
    state.processorCount = darwin::sysctl(mib, 2, &count, &size, nullptr, 0) == 0 ? count : 1;
}

std::array<float, 5> CpuInfoItem::getCPU() {
    CpuSampleState& state = CpuSampleState::instance();
    auto& shares = state.cpuShares;
    const double now = Clock::current().now();
    // The one-second timer's ticks arrive with a little jitter; a strict one-second gate would
    // then skip every tick that comes a hair early, and the rows would stand still for two
    // seconds. The gate only has to let the rows of one refresh share a sample.
    if (state.lastSampleTime + 1.0 - kTimerJitter >= now) return shares;
    state.lastSampleTime = now;
    shares[0] = shares[1] = shares[2] = shares[3] = 0;

    darwin::natural_t processors = 0;
    darwin::processor_info_array_t ticks = nullptr;
    darwin::mach_msg_type_number_t tickCount = 0;
    const bool sampled =
        darwin::host_processor_info(darwin::mach_host_self(), darwin::PROCESSOR_CPU_LOAD_INFO,
                                    &processors, &ticks, &tickCount) == darwin::KERN_SUCCESS;
    if (!sampled) {
        NSLog("Error!");
    } else {
        {
            std::lock_guard guard(state.cpuLock);
            // Never read past either array, whatever the processor count says.
            std::uint32_t covered =
                std::min(state.processorCount, tickCount / darwin::CPU_STATE_MAX);
            if (state.previousTicks)
                covered = std::min(covered, state.previousTickCount / darwin::CPU_STATE_MAX);
            for (std::uint32_t p = 0; p < covered; ++p) {
                const std::uint32_t base = darwin::CPU_STATE_MAX * p;
                const auto delta = [&](int state_) {
                    // The first sample counts since boot: the counters are unsigned, and one
                    // above 2^31 is a long idle time, not a negative one.
                    if (!state.previousTicks) {
                        return static_cast<float>(static_cast<std::uint32_t>(ticks[base + state_]));
                    }
                    return tickDelta(ticks[base + state_], state.previousTicks[base + state_]);
                };
                shares[0] += delta(darwin::CPU_STATE_USER);
                shares[1] += delta(darwin::CPU_STATE_SYSTEM);
                shares[2] += delta(darwin::CPU_STATE_NICE);
                shares[3] += delta(darwin::CPU_STATE_IDLE);
            }
            shares[4] = shares[3] + (shares[0] + shares[1] + shares[2]);
        }
        if (state.previousTicks) {
            darwin::vm_deallocate(darwin::mach_task_self(), state.previousTicks,
                                  state.previousTickCount * sizeof(darwin::integer_t));
        }
        state.previousTicks = ticks;
        state.previousTickCount = tickCount;
    }
    for (int i = 0; i < 4; ++i)
        shares[i] = shares[i] / shares[4] * 100.0f;
    shares[4] = 100;
    // A failed query publishes zeros, which are no measurement of the processor.
    if (sampled) state.history.record(now, double{shares[0]} + shares[1] + shares[2]);
    return shares;
}

const SampleHistory* CpuInfoItem::history() {
    if (!keepsHistory()) return nullptr;
    getCPU();
    return &CpuSampleState::instance().history;
}

std::optional<Color> CpuInfoItem::colorForType(int type) {
    switch (type) {
        case 0:
            return Color::greenColor();
        case 1:
            return Color::orangeColor();
        case 2:
            return Color::blueColor();
        case 3:
            return Color::lightGrayColor();
        default:
            return std::nullopt;
    }
}

Text CpuInfoItem::details() {
    if (type() == 6) {
        double load[3] = {};
        // Where the averages cannot be read the row says so rather than showing zeros.
        if (darwin::getloadavg(load, 3) != 3) return "--";
        return format("%0.2f, %0.2f, %0.2f", load[0], load[1], load[2]);
    }
    const auto shares = getCPU();
    if (type() >= 0 && type() <= 4)
        return format("%0.1f%%", shares[static_cast<std::size_t>(type())]);
    return std::nullopt;
}

std::optional<ItemGraphic> CpuInfoItem::graphic() {
    if (type() != 5) return std::nullopt;
    const auto shares = getCPU();
    return ItemGraphic::bar(
        {wholePercent(shares[0]), wholePercent(shares[1]), wholePercent(shares[2])},
        wholePercent(shares[4]), colorForType);
}

}  // namespace tarnwick
