#include "platform/linux/proc_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

TEST(ProcParsers, ProcessorTicksInDeviceOrderWithLow32Bits) {
    const char* text =
        "cpu  10 20 30 40 50 60 70 0 0 0\n"
        "cpu0 100 7 200 300 5 1 2 0 0 0\n"
        "cpu1 4294967306 0 0 0 0 0 0\n"
        "intr 1 2 3\n";
    // user, system + irq + softirq, idle + iowait, nice; the aggregate line is skipped.
    EXPECT_EQ(processorTicks(text), (std::vector<std::uint32_t>{100, 203, 305, 7, 10, 0, 0, 0}));
    EXPECT_TRUE(processorTicks("cpu 1 2 3 4\nbtime 5\n").empty());
}

TEST(ProcParsers, BootTimeMeminfoAndLoad) {
    EXPECT_EQ(bootTime("ctxt 1\nbtime 1700000000\n"), 1700000000);
    EXPECT_FALSE(bootTime("ctxt 1\n"));
    const auto m = meminfo("MemTotal:       16323368 kB\nHugePages_Total:       0\nbroken line\n");
    EXPECT_EQ(m.at("MemTotal"), 16323368ull * 1024);
    EXPECT_EQ(m.at("HugePages_Total"), 0u);
    EXPECT_EQ(m.size(), 2u);
    const auto load = loadAverages("0.52 0.58 1.59 1/1047 12345\n");
    ASSERT_TRUE(load);
    EXPECT_DOUBLE_EQ((*load)[2], 1.59);
    EXPECT_FALSE(loadAverages("0.52 x"));
}

TEST(ProcParsers, SysAndEtcTexts) {
    EXPECT_EQ(cacheSize("48K\n"), 49152u);
    EXPECT_EQ(cacheSize("1M"), 1048576u);
    EXPECT_EQ(cacheSize("512"), 512u);
    EXPECT_FALSE(cacheSize("K"));
    const char* netstat =
        "TcpExt: A B\nTcpExt: 1 2\nIpExt: InNoRoutes InOctets OutOctets\nIpExt: 0 18806865 36414\n";
    EXPECT_EQ(netstatCounter(netstat, "IpExt", "OutOctets"), 36414u);
    EXPECT_EQ(netstatCounter(netstat, "TcpExt", "B"), 2u);
    EXPECT_FALSE(netstatCounter(netstat, "IpExt", "Missing"));
    EXPECT_EQ(documentsDirectory("# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/a"),
              "/home/a/Dokumente");
    EXPECT_EQ(documentsDirectory("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/home/a"), "/srv/docs");
    EXPECT_FALSE(documentsDirectory("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/a"));
    EXPECT_EQ(osReleaseField("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                             "PRETTY_NAME"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(firstInteger(" 64\n"), 64);
}

}  // namespace
}  // namespace tarnwick::linux_text
