/*
 * Drives the processor, memory and disk items through the item registry against a scripted device
 * and clock, checking the row texts and the widths of the graph segments. A test loads one item
 * class, plants raw counters in `device->contents()` and then looks rows up by identifier, so the
 * load has to come first. Processor samples are kept between calls, which is why those tests also
 * advance `clock` and count `tickQueries`. The screen width of 390 set before each test fixes the
 * bar at 355, from which the expected segment ends follow.
 */
#include <gtest/gtest.h>

#include "core/info_item_manager.hpp"
#include "info/cpu_info_item.hpp"
#include "info/disk_info_item.hpp"
#include "info/memory_info_item.hpp"
#include "kit/screen.hpp"
#include "support/test_support.hpp"
#include "ui/item_graphic_view.hpp"

namespace tarnwick {
namespace {

std::shared_ptr<View> barGraph(const std::vector<double>& values, double total,
                               const ItemGraphic::ColorForType& colorForType) {
    return itemGraphicView(ItemGraphic::bar(values, total, colorForType));
}

// Dereferences both the item and its graphic, so the identifier must belong to a loaded item that
// has a graph.
std::shared_ptr<View> graphOf(const char* identifier) {
    return itemGraphicView(*InfoItemManager::getInfoItem(identifier)->graphic());
}

// The right ends of a bar graph's segments, in segment order (they are added last to first).
std::vector<double> segmentEnds(const View& graph) {
    // Index 0 is the track, so the loop stops at 1 and a graph without segments gives an empty
    // list. Each width already includes the shares before it.
    std::vector<double> ends;
    const auto& views = graph.subviews();
    for (std::size_t i = views.size(); i-- > 1;)
        ends.push_back(views[i]->frame().width);
    return ends;
}

class LiveItemsTest : public testing::TarnwickTest {
  protected:
    // The main screen is shared and one test narrows it, so the size is put back before each test.
    void SetUp() override {
        TarnwickTest::SetUp();
        Screen::mainScreen().setSize(390, 844);
    }
    std::string row(const std::string& id) {
        return InfoItemManager::getInfoItem(id)->details().value_or("(none)");
    }
};

TEST_F(LiveItemsTest, BarGraphGeometry) {
    // Cutting the running sum instead would end the second segment at 181 (51.1 % of 355), so the
    // 180 below pins that each share is cut on its own.
    const auto graph = barGraph({30.9, 20.2, 0}, 100, CpuInfoItem::colorForType);
    EXPECT_EQ(graph->frame(), (Rect{0, 0, 355, 25}));
    const auto& track = graph->subviews().front();
    EXPECT_EQ(track->frame(), (Rect{2, 0, 355, 25}));
    EXPECT_EQ(track->backgroundColor(), Color::lightGrayColor());
    EXPECT_EQ(track->cornerRadius(), 5);
    // Shares are truncated after scaling: 30.9 % of 355 is 109, 20.2 % adds 71.
    EXPECT_EQ(segmentEnds(*graph), (std::vector<double>{109, 180, 180}));
    EXPECT_EQ(graph->subviews().back()->backgroundColor(), Color::greenColor());

    const auto whole = barGraph({30, 20}, 100, CpuInfoItem::colorForType);
    EXPECT_EQ(segmentEnds(*whole), (std::vector<double>{106, 177}));
    EXPECT_EQ(segmentEnds(*barGraph({40}, 100, DiskInfoItem::colorForType)),
              std::vector<double>{142});
    // A total of 0 cannot be divided by, so no segments are made and the track stays alone.
    EXPECT_EQ(barGraph({5, 5}, 0, CpuInfoItem::colorForType)->subviews().size(), 1u);
    // Shares beyond the total (huge page counts on a memory of 1 byte) stay on the track.
    EXPECT_EQ(segmentEnds(*barGraph({4e9, 4e9, 1e12, 5}, 1, MemoryInfoItem::colorForType)),
              (std::vector<double>{355, 355, 355, 355}));
    // 60 % ends at 213 and 70 % would add 248, so the second end is held at 355.
    EXPECT_EQ(segmentEnds(*barGraph({60, 70}, 100, CpuInfoItem::colorForType)),
              (std::vector<double>{213, 355}));
    // The bar is 35 narrower than the screen, in whole units: 285.5 is cut to 285.
    Screen::mainScreen().setSize(320.5, 568);
    EXPECT_EQ(barGraph({}, 1, CpuInfoItem::colorForType)->frame().width, 285);
}

TEST_F(LiveItemsTest, ProcessorSharesFromTickDifferences) {
    device->contents().sysctl["hw.ncpu"] = Bytes{2, 0, 0, 0};
    CpuInfoItem::load();
    // Two processors; the kernel's order is user, system, idle, nice.
    device->contents().tickBase = {100, 100, 100, 100, 200, 200, 200, 200};
    // This call sets the baseline. Summed over both processors, the next ticks add 30 user, 20
    // system, 50 idle and 0 nice, 100 in all, so the shares equal the tick counts.
    CpuInfoItem::getCPU();
    device->contents().tickBase = {120, 110, 125, 100, 210, 210, 225, 200};
    clock->advance(1.5);
    EXPECT_EQ(row("vexmoor.infoItem.cpu.user"), "30.0%");
    EXPECT_EQ(row("vexmoor.infoItem.cpu.system"), "20.0%");
    EXPECT_EQ(row("vexmoor.infoItem.cpu.nice"), "0.0%");
    EXPECT_EQ(row("vexmoor.infoItem.cpu.idle"), "50.0%");
    EXPECT_EQ(row("vexmoor.infoItem.cpu.total"), "100.0%");
    // One query for the baseline and one for the five rows: the clock stands still between them,
    // so they share a sample.
    EXPECT_EQ(device->tickQueries, 2);
    const auto graph = graphOf("vexmoor.infoItem.cpu.graph");
    // Idle has no segment, or the last end would reach 355.
    EXPECT_EQ(segmentEnds(*graph), (std::vector<double>{106, 177, 177}));
    EXPECT_FALSE(InfoItemManager::getInfoItem("vexmoor.infoItem.cpu.graph")->details());
}

TEST_F(LiveItemsTest, FirstSampleReadsSinceBootCountersAsUnsigned) {
    device->contents().sysctl["hw.ncpu"] = Bytes{1, 0, 0, 0};
    CpuInfoItem::load();
    // About 250 days of idle time at 100 Hz: above 2^31, so a signed reading would go negative.
    device->contents().tickBase = {100000000, 0, 2200000000u, 0};
    // Without an earlier sample the counters themselves are the differences: 1e8 of 2.3e9 ticks is
    // 4.3 %.
    EXPECT_EQ(row("vexmoor.infoItem.cpu.user"), "4.3%");
    EXPECT_EQ(row("vexmoor.infoItem.cpu.idle"), "95.7%");
    EXPECT_EQ(row("vexmoor.infoItem.cpu.total"), "100.0%");
}

TEST_F(LiveItemsTest, SharesWithoutATotalReadNanWithoutASign) {
    device->contents().sysctl["hw.ncpu"] = Bytes{1, 0, 0, 0};
    CpuInfoItem::load();
    device->contents().tickBase = {0, 0, 0, 0};
    // 0 of 0 ticks gives NaN, which C formatting may write as "-nan"; the row must not show that
    // sign.
    EXPECT_EQ(row("vexmoor.infoItem.cpu.user"), "nan%");
}

TEST_F(LiveItemsTest, WrappedCountersAndTheOneSecondGate) {
    CpuInfoItem::load();
    device->contents().tickBase = {0xFFFFFFF0u, 0, 0, 0};
    const auto first = CpuInfoItem::getCPU();
    device->contents().tickBase = {0x10u, 0, 0x20u, 0};  // user wrapped past 2^32: +32
    clock->advance(0.5);
    // Half a second is inside the gate, so the stored shares come back and the new ticks stay
    // unread.
    EXPECT_EQ(CpuInfoItem::getCPU(), first);
    EXPECT_EQ(device->tickQueries, 1);
    // The next timer tick may come a few milliseconds early; it still samples.
    clock->advance(0.45);
    // The gate runs from the last sample, not the last call: 0.95 s have passed. User grew by 0x10
    // − 0xFFFFFFF0 = 32 modulo 2^32 and idle by 32, half each. Idle is share 3 although it is tick
    // 2.
    const auto shares = CpuInfoItem::getCPU();
    EXPECT_FLOAT_EQ(shares[0], 50.0f);
    EXPECT_FLOAT_EQ(shares[3], 50.0f);
    EXPECT_EQ(CpuInfoItem::getCPU(), shares);
    EXPECT_EQ(device->tickQueries, 2);
}

TEST_F(LiveItemsTest, ProcessorCountNeverReadsPastTheTickArray) {
    device->contents().sysctl["hw.ncpu"] = Bytes{8, 0, 0, 0};
    CpuInfoItem::load();
    EXPECT_EQ(CpuSampleState::instance().processorCount, 8u);
    device->contents().tickBase = {10, 10, 10, 10};
    // Four ticks describe one processor, whatever count the device claims, so user is 10 of 40.
    EXPECT_FLOAT_EQ(CpuInfoItem::getCPU()[0], 25.0f);
    device->contents().tickBase.clear();
    clock->advance(2);
    // An empty tick array counts as a failed query: one log line, a user share of 0 and a total,
    // at index 4, of 100.
    const auto failed = CpuInfoItem::getCPU();
    EXPECT_EQ(countLog("Error!"), 1);
    EXPECT_EQ(failed[0], 0.0f);
    EXPECT_EQ(failed[4], 100.0f);
}

TEST_F(LiveItemsTest, LoadRowNeverSamplesTheProcessor) {
    CpuInfoItem::load();
    device->contents().loadAverages = std::array<double, 3>{1.5, 0.25, 2};
    EXPECT_EQ(row("vexmoor.infoItem.cpu.load"), "1.50, 0.25, 2.00");
    EXPECT_EQ(device->tickQueries, 0);
    device->contents().loadAverages.reset();
    EXPECT_EQ(row("vexmoor.infoItem.cpu.load"), "--");
}

TEST_F(LiveItemsTest, MemoryRows) {
    MemoryInfoItem::load();
    device->contents().pageSize = 16384;
    device->contents().physicalMemory = 1ull << 30;
    device->contents().vmSamples = {VmStatistics{}};
    device->contents().vmSamples.front().wire_count() = 1000;
    device->contents().vmSamples.front().active_count() = 2000;
    device->contents().vmSamples.front().inactive_count() = 1500;
    device->contents().vmSamples.front().free_count() = 500;
    // 1000 pages of 16384 bytes are 15.625 MB. An exact half goes to the even digit: 15.62 here,
    // but 945.875 becomes 945.88 below.
    EXPECT_EQ(row("vexmoor.infoItem.memory.wire"), "(1.5%) 15.62 MB");
    EXPECT_EQ(row("vexmoor.infoItem.memory.active"), "(3.1%) 31.25 MB");
    EXPECT_EQ(row("vexmoor.infoItem.memory.inactive"), "(2.3%) 23.44 MB");
    EXPECT_EQ(row("vexmoor.infoItem.memory.other"), "(92.4%) 945.88 MB");
    EXPECT_EQ(row("vexmoor.infoItem.memory.free"), "(0.8%) 7.81 MB");
    EXPECT_EQ(row("vexmoor.infoItem.memory.total"), "1024.00 MB");
    EXPECT_FALSE(InfoItemManager::getInfoItem("vexmoor.infoItem.memory.total")->dynamic());
    const auto graph = graphOf("vexmoor.infoItem.memory.graph");
    // 355 × 16384000 / 2^30 = 5.4; the ends accumulate wired, active, inactive, other.
    EXPECT_EQ(segmentEnds(*graph), (std::vector<double>{5, 15, 23, 350}));

    device->contents().vmSamples.front().free_count() = 70000;  // more pages than the memory holds
    EXPECT_EQ(row("vexmoor.infoItem.memory.other"), "(0.0%) 0 B");
    device->contents().pageSize = 1ull
                                  << 50;  // pages that multiply beyond 64 bits are not believed
    // 1000 wired pages of this size still fit in 64 bits; the 70000 free ones do not, and that
    // voids the wired row too.
    EXPECT_EQ(row("vexmoor.infoItem.memory.wire"), "--");
    device->contents().pageSize = 16384;
    device->contents().vmSamples.clear();
    EXPECT_EQ(row("vexmoor.infoItem.memory.wire"), "--");
    EXPECT_EQ(countLog("Failed to fetch vm statistics"), 1);
    // The total does not rest on the page statistics, so it outlives their failure.
    EXPECT_EQ(row("vexmoor.infoItem.memory.total"), "1024.00 MB");
}

TEST_F(LiveItemsTest, DiskSizesBeyond64BitsSaturateInsteadOfWrapping) {
    DiskInfoItem::load();
    // 2^60 blocks of 2^16 bytes are 2^76 bytes, which would wrap to 0.
    device->contents().fileSystems["/"] =
        FileSystemStats{65536, 1ULL << 60, 1ULL << 59, 1ULL << 59};
    const auto disk = DiskInfoItem::getDisk();
    ASSERT_TRUE(disk);
    EXPECT_LE((*disk)[0], (*disk)[2]);
    EXPECT_EQ((*disk)[2], UINT64_MAX);
}

TEST_F(LiveItemsTest, DiskRows) {
    DiskInfoItem::load();
    device->contents().fileSystems["/"] = FileSystemStats{4096, 1000000, 300000, 250000};
    // The order is used, free, total. Free takes the 250000 blocks of the last field, not the
    // 300000 before it, and used is the rest: 750000 × 4096.
    EXPECT_EQ(DiskInfoItem::getDisk(),
              (std::array<std::uint64_t, 3>{3072000000, 1024000000, 4096000000}));
    EXPECT_EQ(row("vexmoor.infoItem.disk.used"), "2.861 GB");
    EXPECT_EQ(row("vexmoor.infoItem.disk.total"), "3.815 GB");
    const auto graph = graphOf("vexmoor.infoItem.disk.graph");
    EXPECT_EQ(segmentEnds(*graph), std::vector<double>{266});  // three quarters of 355, truncated
    EXPECT_EQ(graph->subviews().back()->backgroundColor(), Color::yellowColor());
    device->contents().fileSystems.clear();
    EXPECT_EQ(row("vexmoor.infoItem.disk.free"), "--");
    EXPECT_EQ(graphOf("vexmoor.infoItem.disk.graph")->subviews().size(), 1u);
}

}  // namespace
}  // namespace tarnwick
