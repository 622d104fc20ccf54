/*
 * Checks the parsers that turn the text of /proc, /sys and /etc files, and the first bytes of an
 * ELF file, into numbers, names and lists. They are fed literals, so the results do not depend on
 * the host that runs the tests. Malformed input matters as much as good input here: a missing
 * name, a bad figure or a value that would overflow gives no answer rather than a zero or a
 * wrapped number.
 */
#include "platform/linux/processes/proc_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

// Each numbered processor gives four figures. For cpu0 they are 100, 200 + 1 + 2 = 203, 300 + 5 =
// 305 and 7. The user figure of cpu1 is 2^32 + 10, whose low 32 bits are 10.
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
    // Only whole names count ("Active(anon)" is not "Active"); a figure without "kB" is a count.
    const auto m = meminfo(
        "MemTotal:       16323368 kB\nActive(anon):     1000 kB\nActive:      2000 kB\n"
        "SwapFree:       7\nbroken line\nInactive: x kB\nSlab:\n"
        "MemFree: 18014398509481984 kB\n");
    using enum MeminfoField;
    EXPECT_EQ(m[MemTotal], 16323368ull * 1024);
    EXPECT_EQ(m[Active], 2000u * 1024);
    EXPECT_EQ(m[SwapFree], 7u);
    EXPECT_FALSE(m[Inactive]);
    EXPECT_FALSE(m[Slab]);
    EXPECT_FALSE(m[MemFree]) << "2^54 kB would wrap in bytes";
    const auto load = loadAverages("0.52 0.58 1.59 1/1047 12345\n");
    ASSERT_TRUE(load);
    EXPECT_DOUBLE_EQ((*load)[2], 1.59);
    // One bad figure voids the whole answer; the good 0.52 before it is not returned.
    EXPECT_FALSE(loadAverages("0.52 x"));
}

TEST(ProcParsers, SysAndEtcTexts) {
    // K multiplies by 1024 and M by 1024 * 1024, while a bare number is taken as bytes.
    EXPECT_EQ(cacheSize("48K\n"), 49152u);
    EXPECT_EQ(cacheSize("1M"), 1048576u);
    EXPECT_EQ(cacheSize("512"), 512u);
    EXPECT_FALSE(cacheSize("K"));
    EXPECT_FALSE(cacheSize("18014398509481984K"));  // 2^54 K: wraps in bytes
    // This is the largest K figure that fits in 64 bits: (2^54 - 1) * 1024 = 2^64 - 1024.
    EXPECT_EQ(cacheSize("18014398509481983K"), 18446744073709550592u);
    const char* netstat =
        "TcpExt: A B\nTcpExt: 1 2\nIpExt: InNoRoutes InOctets OutOctets\nIpExt: 0 18806865 36414\n";
    // Names and values stand on two lines with the same prefix and are paired by position:
    // OutOctets is the third name and 36414 the third value.
    EXPECT_EQ(netstatCounter(netstat, "IpExt", "OutOctets"), 36414u);
    EXPECT_EQ(netstatCounter(netstat, "TcpExt", "B"), 2u);
    EXPECT_FALSE(netstatCounter(netstat, "IpExt", "Missing"));
    // $HOME is replaced by the folder passed in; a path without it is kept as written.
    EXPECT_EQ(documentsDirectory("# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/a"),
              "/home/a/Dokumente");
    EXPECT_EQ(documentsDirectory("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/home/a"), "/srv/docs");
    EXPECT_FALSE(documentsDirectory("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/a"));
    EXPECT_EQ(osReleaseField("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                             "PRETTY_NAME"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(firstInteger(" 64\n"), 64);
}

TEST(ProcParsers, ProbesOfTheIntegrityChecks) {
    const char* status =
        "Name:\tbash\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4242\nNgid:\t0\n"
        "Pid:\t4242\nPPid:\t4100\nTracerPid:\t4300\nUid:\t1000\t1000\t1000\t1000\n"
        "Threads:\t3\n";
    // Fields go by their whole name: Ngid, Pid and TracerPid look much like Tgid and PPid and must
    // not be taken for them.
    const auto parsed = processStatus(status);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->parentPid, 4100);
    EXPECT_EQ(parsed->tracerPid, 4300);
    EXPECT_EQ(parsed->threadGroup, 4242);
    EXPECT_EQ(parsed->threads, 3);
    EXPECT_EQ(parsed->name, "bash");
    EXPECT_EQ(parsed->user, 1000u);
    // A name may hold blanks and brackets: it is the rest of its line.
    EXPECT_EQ(processStatus("Name:\t[kworker/0:1] x\nPPid:\t1\n")->name, "[kworker/0:1] x");
    // A thread's own status names the process it belongs to.
    EXPECT_EQ(processStatus("Tgid:\t4242\nPid:\t4245\nPPid:\t4100\n")->threadGroup, 4242);
    // The count is the figure after the slash in 1/148; without that field, or with another
    // separator, there is none.
    EXPECT_EQ(taskCount("0.20 0.18 0.12 1/148 11206\n"), 148);
    EXPECT_FALSE(taskCount("0.20 0.18 0.12\n"));
    EXPECT_FALSE(taskCount("0.20 0.18 0.12 1-148 11206\n"));
    // A status without PPid is refused, while the short texts above lack other fields and still
    // parse.
    EXPECT_FALSE(processStatus("Name:\tkthreadd\n"));

    const char* maps =
        "55d0c0a00000-55d0c0a2f000 r--p 00000000 08:01 1837 /usr/bin/tarnwick\n"
        "55d0c0a2f000-55d0c0b10000 r-xp 0002f000 08:01 1837 /usr/bin/tarnwick\n"
        "7f1e2c000000-7f1e2c021000 rw-p 00000000 00:00 0 \n"
        "7f1e2d200000-7f1e2d228000 r--p 00000000 08:01 2212 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "7f1e2d228000-7f1e2d3bd000 r-xp 00028000 08:01 2212 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "7f1e2d400000-7f1e2d401000 r-xp 00000000 08:01 99 /home/a/My Hooks/libhook.so\n"
        "7f1e2d402000-7f1e2d403000 r-xp 00000000 08:01 2212 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "7ffd1a5f0000-7ffd1a5f2000 r-xp 00000000 00:00 0 [vdso]\n"
        "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
    // Mappings with x count, and a path is listed once, where it is first seen: libc is mapped
    // executable both before and after the hook. [vdso] and [vsyscall] are executable too but name
    // no file. A path runs to the end of its line, blanks included.
    EXPECT_EQ(mappedExecutables(maps),
              (std::vector<std::string>{"/usr/bin/tarnwick", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                        "/home/a/My Hooks/libhook.so"}));

    const auto header = [](char elfClass, char order, unsigned machine) {
        // The literal is split because in "\x7fELF" the E would be read as one more hex digit.
        std::string h =
            "\x7f"
            "ELF";
        h += elfClass;
        h += order;
        h.resize(20, '\0');
        // The machine number fills bytes 18 and 19, low byte first for order 1 and last for order
        // 2: 40 in big-endian order is 0, then 40.
        h[order == 1 ? 18 : 19] = static_cast<char>(machine & 0xff);
        h[order == 1 ? 19 : 18] = static_cast<char>(machine >> 8);
        return h;
    };
    // The 64-bit class adds 0x01000000 to the type: i386 gives 7 and x86-64 gives 0x01000007.
    EXPECT_EQ(elfCpuType(header(2, 1, 62)), 0x01000007);   // x86-64
    EXPECT_EQ(elfCpuType(header(1, 1, 3)), 7);             // i386
    EXPECT_EQ(elfCpuType(header(2, 1, 183)), 0x0100000C);  // AArch64
    EXPECT_EQ(elfCpuType(header(1, 2, 40)), 12);           // big-endian ARM
    EXPECT_EQ(elfCpuType(header(2, 1, 243)), 0x010000F3);  // RISC-V keeps its machine number
    // Five bytes end before the machine number; the next input is long enough but lacks the ELF
    // magic.
    EXPECT_FALSE(
        elfCpuType("\x7f"
                   "ELF\x02"));
    EXPECT_FALSE(elfCpuType(std::string(20, 'M')));
}

TEST(ProcParsers, ProcessorModelOfX86AndArm) {
    EXPECT_EQ(processorModel("processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                             "model name\t: AMD EPYC 7B13 64-Core Processor\n"),
              "AMD EPYC 7B13 64-Core Processor");
    // With no "model name" line the Model line is used, and Hardware is not taken in its place.
    EXPECT_EQ(processorModel("processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\n"
                             "Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n"),
              "Raspberry Pi 4 Model B Rev 1.4");
    // A name with nothing after the colon counts as no answer, not as an empty model.
    EXPECT_FALSE(processorModel("processor\t: 0\nmodel name\t:\n"));
}

}  // namespace
}  // namespace tarnwick::linux_text
