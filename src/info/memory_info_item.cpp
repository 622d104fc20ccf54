/*
 * Turns one reading of the host's page counts and physical memory size into the texts, bar and
 * history of the memory rows. Everything goes through getMemory(): details(), graphic() and
 * history() each call it afresh, and each reading that can be used is also recorded in one history
 * shared by the process. The type number ties the parts together, since titles, colours and byte
 * counts are all looked up in the order of MemoryRow.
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
// By MemoryRow.
constexpr const char* kTitles[] = {"Wire", "Active", "Inactive", "Other", "Free", "Total", "Graph"};

constexpr int number(MemoryRow row) {
    return static_cast<int>(row);
}

// The row of a type number, or none for a number no row has.
std::optional<MemoryRow> rowOf(int type) {
    // The range check comes before the cast, so callers only ever get a named row or none.
    if (type < number(MemoryRow::Wire) || type > number(MemoryRow::Graph)) return std::nullopt;
    return static_cast<MemoryRow>(type);
}
}  // namespace

// Only the total is marked as not dynamic. A number outside the table gives no row, which differs
// from Total, so such an item is dynamic and has no title.
MemoryInfoItem::MemoryInfoItem(int type)
    : TypedInfoItem(type, kTitles, rowOf(type) != MemoryRow::Total) {}

void MemoryInfoItem::load() {
    // Graph is the last row, so its number plus one is the count: types 0 to 6.
    registerTypes(number(MemoryRow::Graph) + 1, initMemoryWithType);
}

MemoryList MemoryInfoItem::getMemory() {
    const VmPages pages = fetchVmPages();
    MemoryList list;
    list.statisticsRead = pages.read;
    // Counts and a page size a device hands over may multiply or add beyond 64 bits: such
    // statistics are not believed, rather than shown wrapped.
    bool wraps = false;
    const auto bytes = [&](std::uint32_t count) {
        std::uint64_t product = 0;
        // Or-ing keeps an earlier overflow on record, so one test after all the products and sums
        // is enough.
        wraps |= __builtin_mul_overflow(std::uint64_t{count}, pages.pageSize, &product);
        return product;
    };
    const std::uint64_t free = bytes(pages.free), active = bytes(pages.active),
                        inactive = bytes(pages.inactive), wired = bytes(pages.wired);
    const std::uint64_t total = darwin::physicalMemory();
    std::uint64_t counted = 0;
    for (const std::uint64_t part : {inactive, active, wired, free})
        wraps |= __builtin_add_overflow(counted, part, &counted);
    if (wraps) {
        list.statisticsRead = false;
        // The physical size does not depend on the page counts and stays usable. Returning here
        // also keeps this reading out of the history.
        list.bytes = {0, 0, 0, total, 0, total};
        return list;
    }
    // Page counts beyond the physical memory leave nothing over: "other" is then 0, not a wrap.
    const std::uint64_t other = counted > total ? 0 : total - counted;
    // With 200 wired, 300 active, 100 inactive and 250 free of 1000, 850 are counted and other is
    // 150.
    list.bytes = {wired, active, inactive, other, free, total};
    // After a failed fetch free is 0, which would be recorded as 100% in use.
    if (pages.read && total > 0) {
        // The subtraction is unsigned and would wrap if free exceeded the total. 250 free of 1000
        // records 75.
        const double inUse = free > total ? 0 : static_cast<double>(total - free);
        processWide<MemoryHistory>().inUse.record(Clock::current().now(),
                                                  inUse / static_cast<double>(total) * 100.0);
    }
    return list;
}

const SampleHistory* MemoryInfoItem::history() {
    // Called for its recording, so that the history includes a reading taken now.
    getMemory();
    return &processWide<MemoryHistory>().inUse;
}

std::optional<Color> MemoryInfoItem::colorForType(int type) {
    switch (rowOf(type).value_or(MemoryRow::Graph)) {
        case MemoryRow::Wire:
            return Color::redColor();
        case MemoryRow::Active:
            return Color::orangeColor();
        case MemoryRow::Inactive:
            return Color::greenColor();
        case MemoryRow::Other:
            return Color::blueColor();
        case MemoryRow::Free:
            return Color::lightGrayColor();
        case MemoryRow::Total:
        case MemoryRow::Graph:
            return std::nullopt;
    }
    return std::nullopt;
}

Text MemoryInfoItem::details() {
    const MemoryList memory = getMemory();
    const auto row = rowOf(type());
    if (!row || row == MemoryRow::Graph) return std::nullopt;
    const std::uint64_t total = memory.of(MemoryRow::Total);
    // The total needs no page counts, so it is answered before the check on the statistics.
    if (row == MemoryRow::Total) return readable_bytes(static_cast<double>(total));
    // Without statistics or a physical memory size there is no honest share to show.
    if (!memory.statisticsRead || total == 0) return "--";
    const auto value = static_cast<double>(memory.of(*row));
    return format("(%0.1f%%) %@", value / static_cast<double>(total) * 100.0,
                  readable_bytes(value));
}

std::optional<ItemGraphic> MemoryInfoItem::graphic() {
    if (rowOf(type()) != MemoryRow::Graph) return std::nullopt;
    const MemoryList memory = getMemory();
    // The bar's segments take their colours from the rows by number.
    std::vector<double> segments;
    // Free memory gets no segment, so the segments fall short of the total by that amount.
    if (memory.statisticsRead) {
        for (const auto row :
             {MemoryRow::Wire, MemoryRow::Active, MemoryRow::Inactive, MemoryRow::Other})
            segments.push_back(static_cast<double>(memory.of(row)));
    }
    return ItemGraphic::bar(segments, static_cast<double>(memory.of(MemoryRow::Total)),
                            colorForType);
}

}  // namespace tarnwick
