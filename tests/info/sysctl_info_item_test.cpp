/*
 * Checks how an item turns the raw bytes of a named kernel value into text, with a numeric type
 * choosing the format. Tests plant bytes in the scripted device, build an item directly and
 * compare `details()`; the table test goes through `load()` and the registry instead. An item that
 * is not live keeps the first text it produces, so a test that changes a value needs a new item or
 * a live one.
 */
#include "info/sysctl_info_item.hpp"

#include <gtest/gtest.h>

#include "core/info_item_manager.hpp"
#include "platform/records.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class SysctlInfoItemTest : public testing::TarnwickTest {
  protected:
    // Builds a new item for each call, because a static one would keep the text of an earlier
    // value. "(none)" marks an absent value, as distinct from the "--" that an item writes itself.
    std::string detailsOf(const std::string& name, int type, Bytes value, bool live = false) {
        device->contents().sysctl[name] = std::move(value);
        SysctlInfoItem item(name, "", type, live);
        return item.details().value_or("(none)");
    }
};

TEST_F(SysctlInfoItemTest, TableHas65EntriesWithLabelsAsWrittenAndOneLiveEntry) {
    SysctlInfoItem::load();
    EXPECT_EQ(InfoItemManager::numberOfInfoItems(), 65);
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.sysctl.hw.physmem")->title(),
              "Pysical Memory");
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.sysctl.kern.ngroups")->title(),
              "kern.ngroups");
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.sysctl.kern.securelevel")->title(),
              "Current Kernel Securitylevel");
    int live = 0;
    for (const auto& [id, item] : InfoItemManager::getAllInfoItems()) {
        if (item->dynamic()) {
            ++live;
            EXPECT_EQ(id, "vexmoor.infoItem.sysctl.kern.boottime");
        }
        EXPECT_EQ(item->preferedSection(), "Support");
    }
    // The check in the loop names a wrong live entry; the count also catches a table with none.
    EXPECT_EQ(live, 1);
}

TEST_F(SysctlInfoItemTest, KindTable) {
    struct Case {
        int type;
        Bytes value;
        const char* text;
    };
    // Sizes divide by powers of 1024, frequencies by powers of 1000. 2^30 bytes still read as
    // megabytes, so gigabytes begin above that. Cut to 4 bytes, 6442450944 would become 2147483648
    // and show 2 GB. Types 8 and -1 lie just outside the known range and show "--".
    const Case cases[] = {
        {0, integerValue(-7, 4), "-7"},
        {1, textValue("N71mAP"), "N71mAP"},
        {3, integerValue(1073741824, 4), "1024.00 MB"},
        {3, integerValue(6442450944LL, 8), "6.000 GB"},  // read in the width the device stores
        {4, integerValue(24000000, 4), "24.00 MHz"},
        {5, integerValue(65536, 8), "64.0 kB"},
        {6, integerValue(1848000000, 8), "1.848 GHz"},
        {7, integerValue(64, 8), "64"},
        {8, integerValue(64, 8), "--"},
        {-1, integerValue(64, 8), "--"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detailsOf("test.value", c.type, c.value), c.text) << c.type;
    }
}

TEST_F(SysctlInfoItemTest, FailedQueriesOfNumbersShowZeroAndTextsShowNothing) {
    // A missing number passes through its format as 0, hence "0 B" for a size.
    EXPECT_EQ(SysctlInfoItem("kern.missing", "", 0, false).details(), "0");
    EXPECT_EQ(SysctlInfoItem("kern.missing", "", 3, false).details(), "0 B");
    EXPECT_FALSE(SysctlInfoItem("kern.missing", "", 1, false).details().has_value());
    EXPECT_FALSE(SysctlInfoItem("kern.unknownrecord", "", 2, false).details().has_value());
    // The byte 0xFF occurs in no UTF-8 text, so these bytes give no string and the item has no
    // value.
    device->contents().sysctl["kern.bad"] = Bytes{'a', 0xFF, 0};
    EXPECT_FALSE(SysctlInfoItem("kern.bad", "", 1, false).details().has_value());
}

TEST_F(SysctlInfoItemTest, UptimeDropsSecondsAndNeverPadsNorSingularises) {
    const double now = clock->now();
    const std::pair<double, const char*> cases[] = {
        {86400 + 3600 + 60 + 1, "1 days, 1:1"},
        {59, "0 days, 0:0"},
        {2 * 86400 + 2 * 3600 + 5 * 60 + 30, "2 days, 2:5"},
        {10000.0 * 86400 + 23 * 3600 + 59 * 60, "10000 days, 23:59"},  // 27 years
        {-3600, "--"},                                                 // boots in the future
        {now + 1e9, "--"},                                             // before 1970
        {120.0 * 366 * 86400, "--"},                                   // over a century
    };
    for (const auto& [ago, text] : cases) {
        // The cast drops a fraction of a second, which lengthens an ordinary uptime by less than
        // one second, so even the 59-second case stays below a minute.
        EXPECT_EQ(detailsOf("kern.boottime", 2,
                            timevalRecord(static_cast<std::int64_t>(now - ago), 0), true),
                  text)
            << ago;
    }
    // Subtracting this from the present in 64-bit integers would overflow; it is refused like the
    // other impossible boot times.
    EXPECT_EQ(detailsOf("kern.boottime", 2, timevalRecord(INT64_MIN, 0), true), "--");
    EXPECT_EQ(detailsOf("kern.boottime", 2, Bytes{}, true), "--");  // a record of 0 bytes
}

TEST_F(SysctlInfoItemTest, RecordTexts) {
    // The text reorders the record: its fifth value is shown second and its second value fourth.
    EXPECT_EQ(detailsOf("kern.clockrate", 2, clockinfoRecord(100, 10000, 2, 128, 1024)),
              "100 Hz, 1024Hz, 128 Hz, 10000, 2");
    // The raw averages are fixed-point numbers divided by the record's own scale, here 2048, so
    // 1024 reads as 0.50. The zeros are overwritten at offsets 0, 4 and 8.
    Bytes load = loadavgRecord({0, 0, 0}, 2048);
    putLittleEndian<std::uint32_t>(load, 0, 2048);
    putLittleEndian<std::uint32_t>(load, 4, 1024);
    putLittleEndian<std::uint32_t>(load, 8, 512);
    EXPECT_EQ(detailsOf("vm.loadavg", 2, load), "1.00, 0.50, 0.25");
    EXPECT_EQ(detailsOf("vm.swapusage", 2,
                        swapUsageRecord(1073741824, 536870912, 536870912, 16384, true)),
              "av: 512.00 MB enc: 1 B ps: 16.0 kB\n used: 512.00 MB total: 1024.00 MB");
    EXPECT_EQ(detailsOf("net.inet.tcp.stats", 2, tcpStatsRecord(2048, 3 * 1048576)),
              "tx: 2.0 kB, rx: 3.00 MB");
    // A scale of 0 cannot be divided by, so the record is refused.
    EXPECT_EQ(detailsOf("vm.loadavg", 2, loadavgRecord({1, 1, 1}, 0)), "--");
}

TEST_F(SysctlInfoItemTest, FailedTcpStatisticsLogOncePerRun) {
    // Nothing is planted under this name, so the first query fails. Its "--" is kept like any
    // other static text, and later calls neither ask nor log again.
    SysctlInfoItem item("net.inet.tcp.stats", "TCP Stats", 2, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(item.details(), "--");
    EXPECT_EQ(countLog("error with sysctl"), 1);
    EXPECT_EQ(device->sysctlQueries["net.inet.tcp.stats"], 1);
}

TEST_F(SysctlInfoItemTest, StaticItemsQueryOnceAndTheUptimeEveryTime) {
    device->contents().sysctl["hw.ncpu"] = integerValue(2);
    device->contents().sysctl["kern.boottime"] =
        timevalRecord(static_cast<std::int64_t>(clock->now()) - 120, 0);
    SysctlInfoItem cores("hw.ncpu", "Number of Cores", 0, false);
    SysctlInfoItem uptime("kern.boottime", "Uptime", 2, true);
    EXPECT_EQ(cores.details(), "2");
    device->contents().sysctl["hw.ncpu"] = integerValue(8);
    EXPECT_EQ(cores.details(), "2");
    // The boot time stands still while the clock moves: 120 s give 0:2, and 60 more give 0:3.
    EXPECT_EQ(uptime.details(), "0 days, 0:2");
    clock->advance(60);
    EXPECT_EQ(uptime.details(), "0 days, 0:3");
    EXPECT_EQ(device->sysctlQueries["hw.ncpu"], 1);
    EXPECT_EQ(device->sysctlQueries["kern.boottime"], 2);
}

TEST_F(SysctlInfoItemTest, EmptyTextSizeLeavesNoValueAndAsksAgain) {
    SysctlInfoItem item("kern.hostname", "Hostname", 1, false);
    EXPECT_FALSE(item.details().has_value());
    device->contents().sysctl["kern.hostname"] = textValue("phone");
    // Unlike the "--" kept for failed statistics, an absent value is not kept, so the same item
    // finds the name once it is there.
    EXPECT_EQ(item.details(), "phone");
}

}  // namespace
}  // namespace tarnwick
