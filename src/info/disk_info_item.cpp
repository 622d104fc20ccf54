/*
 * Reads the space of the file system holding the documents folder and turns each reading into a
 * row text, a bar or a history sample. Everything goes through getDisk, which asks statfs anew on
 * each call and records the share in use in one process-wide history, so asking for details or a
 * graphic also adds a sample. The type number picks the title and, for 0 to 2, the slot of
 * getDisk's array, so both must keep the order used, free, total.
 */
#include "info/disk_info_item.hpp"

#include <algorithm>
#include <limits>

#include "core/formatters.hpp"
#include "foundation/clock.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/process_wide.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("DiskInfoItem", &DiskInfoItem::load);

struct DiskHistory {
    SampleHistory used{"Disk used"};
};
}  // namespace

std::shared_ptr<DiskInfoItem> DiskInfoItem::initDiskWithType(int type) {
    return std::make_shared<DiskInfoItem>(type);
}

namespace {
constexpr const char* kTitles[] = {"Used", "Free", "Total", "Graph"};
}  // namespace

DiskInfoItem::DiskInfoItem(int type) : TypedInfoItem(type, kTitles, true) {}

void DiskInfoItem::load() {
    registerTypes(4, initDiskWithType);
}

std::optional<std::array<std::uint64_t, 3>> DiskInfoItem::getDisk() {
    darwin::statfs_record stats{};
    if (darwin::statfs(darwin::documentsDirectory().c_str(), &stats) != 0) return std::nullopt;
    // A product beyond 64 bits saturates rather than wrapping into a small size.
    const auto bytes = [&](std::uint64_t blocks) {
        std::uint64_t product = 0;
        return __builtin_mul_overflow(blocks, std::uint64_t{stats.f_bsize}, &product)
                   ? std::numeric_limits<std::uint64_t>::max()
                   : product;
    };
    const std::uint64_t total = bytes(stats.f_blocks);
    // Capped at the total so that total - free cannot drop below zero and wrap: 120 blocks
    // available out of 100 count as 100 free and 0 used.
    const std::uint64_t free = std::min(bytes(stats.f_bavail), total);
    // A total of 0 would divide by zero, so it leaves no sample. With 200 bytes in total and 50
    // free the sample is 75.
    if (total > 0) {
        processWide<DiskHistory>().used.record(
            Clock::current().now(),
            static_cast<double>(total - free) / static_cast<double>(total) * 100.0);
    }
    return std::array<std::uint64_t, 3>{total - free, free, total};
}

const SampleHistory* DiskInfoItem::history() {
    // Called only to add a fresh sample; if the reading fails, the earlier samples are returned as
    // they are. The disk rows share the one history behind the pointer.
    getDisk();
    return &processWide<DiskHistory>().used;
}

std::optional<Color> DiskInfoItem::colorForType(int type) {
    switch (type) {
        case 0:
            return Color::yellowColor();
        case 1:
            return Color::lightGrayColor();
        default:
            return std::nullopt;
    }
}

Text DiskInfoItem::details() {
    // Keeps the array index below in range: the graph row, type 3, has no text, and setType
    // accepts any number.
    if (type() < 0 || type() > 2) return std::nullopt;
    const auto disk = getDisk();
    if (!disk) return "--";
    return readable_bytes(static_cast<double>((*disk)[static_cast<std::size_t>(type())]));
}

std::optional<ItemGraphic> DiskInfoItem::graphic() {
    if (type() != 3) return std::nullopt;
    const auto disk = getDisk();
    if (!disk) return ItemGraphic::bar({}, 0, colorForType);
    return ItemGraphic::bar({static_cast<double>((*disk)[0])}, static_cast<double>((*disk)[2]),
                            colorForType);
}

}  // namespace tarnwick
