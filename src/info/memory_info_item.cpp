/*
 * Turns the kernel's page counts and the physical memory size into byte amounts for the text rows,
 * the bar and a process-wide history of the share in use. getMemory does the work on each call: it
 * multiplies, checks for overflow, derives "other" and records a sample, so details, graphic and
 * history each take a new reading. Types 0 to 5 double as indexes into MemoryList::bytes, so
 * titles, colours and that array must keep the same order.
 */
#include "info/memory_info_item.hpp"

#include "core/formatters.hpp"
#include "foundation/clock.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/process_wide.hpp"
#include "info/vm_statistics.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("MemoryInfoItem", &MemoryInfoItem::load);

struct MemoryHistory {
    SampleHistory inUse{"Memory in use"};
};
}  // namespace

std::shared_ptr<MemoryInfoItem> MemoryInfoItem::initMemoryWithType(int type) {
    return std::make_shared<MemoryInfoItem>(type);
}

namespace {
constexpr const char* kTitles[] = {"Wire", "Active", "Inactive", "Other", "Free", "Total", "Graph"};
}  // namespace

// Every row but the total, type 5, is marked dynamic, as the physical memory size does not change
// between readings.
MemoryInfoItem::MemoryInfoItem(int type) : TypedInfoItem(type, kTitles, type != 5) {}

void MemoryInfoItem::load() {
    registerTypes(7, initMemoryWithType);
}

MemoryList MemoryInfoItem::getMemory() {
    const VmPages pages = fetchVmPages();
    MemoryList list;
    list.statisticsRead = pages.read;
    // Counts and a page size a device hands over may multiply or add beyond 64 bits: such
    // statistics are not believed, rather than shown wrapped.
    bool wraps = false;
    const auto bytes = [&](std::size_t index) {
        std::uint64_t product = 0;
        // The flag is only ever or-ed, so a single overflow in any product or in the sum below
        // stays visible until the one test after the loop.
        wraps |=
            __builtin_mul_overflow(std::uint64_t{pages.counts[index]}, pages.pageSize, &product);
        return product;
    };
    // The indexes follow the order of the fetched counts, free first, which differs from the order
    // of the resulting list.
    const std::uint64_t free = bytes(0), active = bytes(1), inactive = bytes(2), wired = bytes(3);
    const std::uint64_t total = darwin::physicalMemory();
    std::uint64_t counted = 0;
    for (const std::uint64_t part : {inactive, active, wired, free})
        wraps |= __builtin_add_overflow(counted, part, &counted);
    if (wraps) {
        // The counts are dropped together and the whole total goes to "other", so the parts still
        // add up. With statisticsRead false, details shows "--" for the shares and the bar gets no
        // segments, while the total row stays right.
        list.statisticsRead = false;
        list.bytes = {0, 0, 0, total, 0, total};
        return list;
    }
    // Page counts beyond the physical memory leave nothing over: "other" is then 0, not a wrap.
    const std::uint64_t other = counted > total ? 0 : total - counted;
    list.bytes = {wired, active, inactive, other, free, total};
    // Failed statistics leave the free count at 0, which would be recorded as 100 percent in use,
    // so they add no sample. With 4 GiB in total and 1 GiB free the sample is 75.
    if (pages.read && total > 0) {
        const double inUse = free > total ? 0 : static_cast<double>(total - free);
        processWide<MemoryHistory>().inUse.record(Clock::current().now(),
                                                  inUse / static_cast<double>(total) * 100.0);
    }
    return list;
}

const SampleHistory* MemoryInfoItem::history() {
    // The returned list is not needed here; the call puts the newest sample into the shared
    // history first.
    getMemory();
    return &processWide<MemoryHistory>().inUse;
}

std::optional<Color> MemoryInfoItem::colorForType(int type) {
    switch (type) {
        case 0:
            return Color::redColor();
        case 1:
            return Color::orangeColor();
        case 2:
            return Color::greenColor();
        case 3:
            return Color::blueColor();
        case 4:
            return Color::lightGrayColor();
        default:
            return std::nullopt;
    }
}

Text MemoryInfoItem::details() {
    const MemoryList memory = getMemory();
    const std::uint64_t total = memory.bytes[5];
    // Answered before the statistics are checked, because the total comes from the physical memory
    // size and not from page counts.
    if (type() == 5) return readable_bytes(static_cast<double>(total));
    if (type() < 0 || type() > 4) return std::nullopt;
    // Without statistics or a physical memory size there is no honest share to show.
    if (!memory.statisticsRead || total == 0) return "--";
    const auto value = static_cast<double>(memory.bytes[static_cast<std::size_t>(type())]);
    return format("(%0.1f%%) %@", value / static_cast<double>(total) * 100.0,
                  readable_bytes(value));
}

std::optional<ItemGraphic> MemoryInfoItem::graphic() {
    if (type() != 6) return std::nullopt;
    const MemoryList memory = getMemory();
    std::vector<double> segments;
    // Segments are wired, active, inactive and other, in the order of their colour types. Free
    // memory is no segment: it is what the four leave of the total.
    if (memory.statisticsRead) {
        for (std::size_t i = 0; i < 4; ++i)
            segments.push_back(static_cast<double>(memory.bytes[i]));
    }
    return ItemGraphic::bar(segments, static_cast<double>(memory.bytes[5]), colorForType);
}

}  // namespace tarnwick
