/*
 * Runs LinuxDevice behind Darwin-style calls and checks that Linux sources such as /proc come out
 * as the records those calls promise. Tests install a device with setCurrentDevice, then query it
 * through sysctlbyname, Mach calls and the like. That current device is shared state, so a test
 * has to install its own before the first such call. Fixture and scratch trees allow exact values;
 * two tests use the real host and check ranges or compare two readings.
 */
#include "platform/linux/linux_device.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/darwin.hpp"
#include "platform/records.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class LinuxDeviceTest : public testing::TarnwickTest {
  protected:
    // Three roots point into the fixture; other members of LinuxRoots keep their defaults.
    void useFixtureTree() {
        const std::string root = testing::fixture("linux");
        setCurrentDevice(std::make_shared<LinuxDevice>(
            LinuxRoots{root + "/proc", root + "/sys", root + "/etc"}));
    }
};

TEST_F(LinuxDeviceTest, RecordsAreBuiltByteForByteFromTheFixtureTree) {
    useFixtureTree();
    std::uint8_t boot[darwin::kTimevalSize] = {};
    std::size_t size = sizeof boot;
    ASSERT_EQ(darwin::sysctlbyname("kern.boottime", boot, &size, nullptr, 0), 0);
    EXPECT_EQ(getLittleEndian<std::int64_t>(boot, 0), 1700000000);

    std::uint8_t swap[darwin::kSwapUsageSize] = {};
    // size is both input and output: the call may overwrite it with the record's length, so it is
    // set to the buffer's capacity again before the next query.
    size = sizeof swap;
    ASSERT_EQ(darwin::sysctlbyname("vm.swapusage", swap, &size, nullptr, 0), 0);
    EXPECT_EQ(getLittleEndian<std::uint64_t>(swap, 0), 2097148ull * 1024);
    // Used swap, at byte 16, is derived as total minus free: 2097148 - 1572860 = 524288 KiB,
    // stored in bytes.
    EXPECT_EQ(getLittleEndian<std::uint64_t>(swap, 16), (2097148ull - 1572860) * 1024);

    std::uint8_t load[darwin::kLoadavgSize] = {};
    size = sizeof load;
    ASSERT_EQ(darwin::sysctlbyname("vm.loadavg", load, &size, nullptr, 0), 0);
    EXPECT_EQ(getLittleEndian<std::uint32_t>(load, 0), 1065u);  // 0.52 × 2048, rounded
    // The scale stands at byte 16, not 12: three 32-bit loads fill 12 bytes, and four bytes of
    // padding align the 64-bit field.
    EXPECT_EQ(getLittleEndian<std::int64_t>(load, 16), 2048);

    std::uint8_t tcp[darwin::kTcpStatsSize] = {};
    size = sizeof tcp;
    ASSERT_EQ(darwin::sysctlbyname("net.inet.tcp.stats", tcp, &size, nullptr, 0), 0);
    EXPECT_EQ(getLittleEndian<std::uint64_t>(tcp, darwin::kTcpSentBytesOffset), 36414u);
    EXPECT_EQ(getLittleEndian<std::uint64_t>(tcp, darwin::kTcpReceivedBytesOffset), 18806865u);

    std::uint64_t cache = 0;
    size = sizeof cache;
    ASSERT_EQ(darwin::sysctlbyname("hw.l2cachesize", &cache, &size, nullptr, 0), 0);
    // Cache sizes are given in bytes, so 1280 KiB reads as 1310720.
    EXPECT_EQ(cache, 1280u * 1024);
    size = sizeof cache;
    ASSERT_EQ(darwin::sysctlbyname("hw.l1icachesize", &cache, &size, nullptr, 0), 0);
    EXPECT_EQ(cache, 32u * 1024);
    std::int32_t threads = 0;
    size = sizeof threads;
    ASSERT_EQ(darwin::sysctlbyname("kern.maxproc", &threads, &size, nullptr, 0), 0);
    EXPECT_EQ(threads, 126976);
    EXPECT_EQ(darwin::operatingSystemVersionString(), "Debian GNU/Linux 12 (bookworm)");
}

TEST_F(LinuxDeviceTest, VmStatisticsAndTicksFromTheFixtureTree) {
    useFixtureTree();
    darwin::integer_t words[darwin::HOST_VM_INFO_COUNT] = {};
    darwin::mach_msg_type_number_t count = darwin::HOST_VM_INFO_COUNT;
    ASSERT_EQ(
        darwin::host_statistics(darwin::mach_host_self(), darwin::HOST_VM_INFO, words, &count),
        darwin::KERN_SUCCESS);
    // The fixture counts in KiB, the record in pages. Dividing by the reported page size keeps the
    // expectation independent of the host: with 4096-byte pages, 1032180 KiB are 258045 pages.
    const auto pages = [&](std::uint64_t kib) {
        return static_cast<darwin::integer_t>(kib * 1024 / darwin::vm_page_size());
    };
    EXPECT_EQ(words[0], pages(1032180));
    EXPECT_EQ(words[1], pages(6032648));
    EXPECT_EQ(words[2], pages(7412564));
    // Four figures are added before the conversion, 352552 KiB in all, so rounding down happens
    // once.
    EXPECT_EQ(words[3], pages(65504 + 197672 + 20832 + 68544));
    EXPECT_EQ(darwin::physicalMemory(), 16323368ull * 1024);

    darwin::natural_t processors = 0;
    darwin::processor_info_array_t info = nullptr;
    darwin::mach_msg_type_number_t entries = 0;
    ASSERT_EQ(darwin::host_processor_info(darwin::mach_host_self(), darwin::PROCESSOR_CPU_LOAD_INFO,
                                          &processors, &info, &entries),
              darwin::KERN_SUCCESS);
    EXPECT_EQ(processors, 2u);
    // Two processors with four tick counts each lie one after another, so index 4 is the first
    // count of the second processor.
    EXPECT_EQ(entries, 8u);
    EXPECT_EQ(info[4], 10);  // 4294967306 keeps its low 32 bits
    // The array belongs to the caller after the call and must be released, with its size in bytes,
    // not entries.
    darwin::vm_deallocate(darwin::mach_task_self(), info, entries * sizeof(darwin::integer_t));
}

TEST_F(LinuxDeviceTest, ShortBuffersGetThePrefixAndUnknownNamesFail) {
    useFixtureTree();
    std::uint32_t low = 0;
    std::size_t size = sizeof low;
    // The value needs eight bytes and the buffer has four. The call fails but still delivers the
    // low half: 16715128832 bytes leave 3830226944 after taking off three times 2^32.
    EXPECT_EQ(darwin::sysctlbyname("hw.memsize", &low, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(low, static_cast<std::uint32_t>(16323368ull * 1024));
    size = 0;
    // A null buffer asks for the size alone. An unknown name fails here too, with ENOENT, so
    // callers can tell it from a buffer that is too short.
    EXPECT_EQ(darwin::sysctlbyname("kern.securelevel", nullptr, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    std::int32_t value = 1;
    size = sizeof value;
    // Giving a new value asks to change the setting, which must be refused.
    EXPECT_EQ(darwin::sysctlbyname("hw.ncpu", nullptr, nullptr, &value, size), -1);
}

// The real host, checked for sane ranges rather than exact values.
TEST_F(LinuxDeviceTest, LiveHostSanity) {
    Clock::setCurrent(nullptr);
    // Without roots the device reads the machine the test runs on, so the checks below are bounds
    // that hold on ordinary hosts.
    setCurrentDevice(std::make_shared<LinuxDevice>());
    std::int32_t cpus = 0;
    std::size_t size = sizeof cpus;
    ASSERT_EQ(darwin::sysctlbyname("hw.ncpu", &cpus, &size, nullptr, 0), 0);
    EXPECT_GE(cpus, 1);
    EXPECT_LE(cpus, 4096);
    std::uint8_t boot[darwin::kTimevalSize] = {};
    size = sizeof boot;
    ASSERT_EQ(darwin::sysctlbyname("kern.boottime", boot, &size, nullptr, 0), 0);
    const auto bootSeconds = getLittleEndian<std::int64_t>(boot, 0);
    EXPECT_GT(bootSeconds, 1000000000);
    EXPECT_LE(bootSeconds, darwin::time(nullptr));
    EXPECT_GT(darwin::physicalMemory(), 64ull << 20);
    darwin::statfs_record disk{};
    ASSERT_EQ(darwin::statfs(darwin::documentsDirectory().c_str(), &disk), 0);
    EXPECT_GT(disk.f_blocks, 0u);
    EXPECT_LE(disk.f_bavail, disk.f_blocks);
    double load[3] = {};
    EXPECT_EQ(darwin::getloadavg(load, 3), 3);
    EXPECT_GE(load[0], 0.0);
}

// The processor's model from /proc/cpuinfo: x86 names it in the first processor's block, which
// is read alone; ARM may name it only after every block, past what that first read takes.
TEST_F(LinuxDeviceTest, TheProcessorModelComesFromTheFirstBlockOrTheWholeText) {
    const auto root = testing::scratchFolder("tarnwick-cpuinfo");
    std::filesystem::create_directories(root);
    // Each block exceeds 400 bytes, so 64 of them put the Model line of the second case beyond
    // 25600 bytes. None of them names a model, so an answer can come from the planted lines alone.
    std::string blocks;
    for (int cpu = 0; cpu < 64; ++cpu)
        blocks += "processor\t: " + std::to_string(cpu) + "\nBogoMIPS\t: 108.00\n" +
                  std::string(400, ' ') + "\n\n";
    const struct {
        std::string cpuinfo;
        const char* model;
    } cases[] = {
        {"processor\t: 0\nmodel name\t: AMD EPYC 7B13\n\n" + blocks, "AMD EPYC 7B13"},
        {blocks + "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n",
         "Raspberry Pi 4 Model B Rev 1.4"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the device reads it.
        std::ofstream(root / "cpuinfo") << c.cpuinfo;
        // A new device for each case keeps anything learned from the previous text out of the
        // answer.
        setCurrentDevice(std::make_shared<LinuxDevice>(LinuxRoots{root, root, root}));
        char model[128] = {};
        std::size_t size = sizeof model;
        ASSERT_EQ(darwin::sysctlbyname("machdep.cpu.brand_string", model, &size, nullptr, 0), 0);
        EXPECT_STREQ(model, c.model);
    }
    std::filesystem::remove_all(root);
}

// An evaluation reads every process's /proc files on several threads once it lists them; its own
// status must not count those threads, or the threads of all processes exceed the kernel's task
// count and the hidden-process check asks every pid instead.
TEST_F(LinuxDeviceTest, ListingTheProcessesLeavesNoThreadInTarnwicksOwnStatus) {
    LinuxDevice host;
    // Taken before the evaluation starts, as the figure to compare with. The second reading must
    // come after processIds, which sets the threads to work, and before evaluationEnded, so that
    // it is the status seen within the evaluation.
    const auto before = host.processInfo(host.ownPid());
    ASSERT_TRUE(before);
    host.evaluationStarted();
    const auto pids = host.processIds();
    ASSERT_TRUE(pids);
    EXPECT_EQ(host.processInfo(host.ownPid())->threads, before->threads);
    host.evaluationEnded();
}

}  // namespace
}  // namespace tarnwick
