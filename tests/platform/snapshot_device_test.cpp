/*
 * Builds SnapshotDevice objects from property-list values or sample files and checks that they
 * answer like a real device, or refuse bad input with a SnapshotError. Parsing happens in the
 * constructor, so refusals are caught there, while the replay tests query the finished object.
 * Tests that go through darwin calls or the shared ProcessTable first install the snapshot with
 * setCurrentDevice, since those read the current device. Others write files into a temporary
 * folder to test what a snapshot may name, and one records a device and replays the result.
 */
#include "platform/snapshot/snapshot_device.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "foundation/property_list.hpp"
#include "platform/darwin.hpp"
#include "platform/records.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "process/process_table.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// Adds nothing to the base fixture but a name for the suite. The clock and device members used
// below come from TarnwickTest.
class SnapshotDeviceTest : public testing::TarnwickTest {};

// Writes the highest byte first, whatever the host's byte order: i = 0 shifts by 24, i = 3 by 0,
// so 64 becomes 00 00 00 40. The caller must leave four bytes from at onwards, because the index
// is not checked.
void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Makes a snapshot with a single top-level key, so that a refusal can only be about that key.
Value snapshotWith(std::string key, Value value) {
    return Value::dictionary({{std::move(key), std::move(value)}});
}

TEST_F(SnapshotDeviceTest, MalformedSnapshotsNameTheOffendingKey) {
    // Messages spell out the way to the bad value: dictionary keys are joined by dots and array
    // positions stand in brackets. A key is kept as written, so "/" followed by options reads
    // "./.options[0]". Several values sit just past a limit: 1 << 32 is one more than 4294967295,
    // and a cdHash of 19 bytes is one short. Blocks are judged together with their size: 4096
    // times 2^62 is 2^74 bytes, beyond 2^64.
    const std::pair<Value, const char*> cases[] = {
        {Value::string("x"), "snapshot: must be a dictionary"},
        {snapshotWith("sysctl", Value::dictionary({{"hw.ncpu", Value::boolean(true)}})),
         "snapshot.sysctl.hw.ncpu: must be an integer"},
        {snapshotWith("sysctl", Value::dictionary({{"hw.odd", Value::dictionary()}})),
         "snapshot.sysctl.hw.odd: is not a known record"},
        {snapshotWith(
             "processorTicks",
             Value::dictionary({{"base", Value::array({Value::array({Value::integer(1)})})}})),
         "snapshot.processorTicks.base[0]: must hold user, system, idle and nice ticks"},
        {snapshotWith("loadAverages", Value::array({Value::real(1)})),
         "snapshot.loadAverages: must hold"},
        {snapshotWith("files", Value::dictionary({{"/a", Value::string("folder")}})),
         "snapshot.files./a: must be"},
        {snapshotWith(
             "fileSystems",
             Value::dictionary({{"/", Value::dictionary({{"blocks", Value::integer(1)},
                                                         {"freeBlocks", Value::integer(2)}})}})),
         "snapshot.fileSystems./: free and available blocks cannot exceed"},
        {snapshotWith("processes", Value::array({Value::dictionary({{"pid", Value::integer(7)}}),
                                                 Value::dictionary({{"pid", Value::integer(7)}})})),
         "snapshot.processes[1].pid: is listed twice"},
        {snapshotWith("processes", Value::array({Value::dictionary({{"pid", Value::integer(0)}})})),
         "snapshot.processes[0].pid: must be a process id from 1 to 2147483647"},
        {snapshotWith("processes",
                      Value::array({Value::dictionary(
                          {{"pid", Value::integer(3)}, {"cdHash", Value::data(Bytes(19, 1))}})})),
         "snapshot.processes[0].cdHash: must hold 20 bytes"},
        {snapshotWith("fileSystems",
                      Value::dictionary(
                          {{"/", Value::dictionary(
                                     {{"options", Value::array({Value::string("readonly")})}})}})),
         "snapshot.fileSystems./.options[0]: must be one of"},
        {snapshotWith("probes", Value::dictionary({{"alteredSignature", Value::string("yes")}})),
         "snapshot.probes.alteredSignature: must be \"accepted\" or \"refused\""},
        {snapshotWith("vmStatistics",
                      Value::array({Value::dictionary({{"free", Value::integer(-1)}})})),
         "snapshot.vmStatistics[0].free: must be an integer from 0 to 4294967295"},
        {snapshotWith("physicalMemory", Value::string("16 GiB")),
         "snapshot.physicalMemory: must be an integer"},
        {snapshotWith(
             "sysctl",
             Value::dictionary(
                 {{"vm.swapusage", Value::dictionary({{"pagesize", Value::integer(1LL << 32)}})}})),
         "snapshot.sysctl.vm.swapusage.pagesize: must be an integer from 0 to 4294967295"},
        {snapshotWith("fileSystems", Value::dictionary({{"/", Value::string("big")}})),
         "snapshot.fileSystems./: must be a dictionary"},
        {snapshotWith("fileSystems",
                      Value::dictionary(
                          {{"/", Value::dictionary({{"blockSize", Value::integer(4096)},
                                                    {"blocks", Value::integer(1LL << 62)}})}})),
         "snapshot.fileSystems./: blocks of that size hold more than 2^64 bytes"},
        {snapshotWith("recordedAt", Value::real(1e300)),
         "snapshot.recordedAt: must be a time between 1970 and 9999"},
        {snapshotWith("recordedAt", Value::real(-7e8)),
         "snapshot.recordedAt: must be a time between 1970 and 9999"},
    };
    for (const auto& [snapshot, message] : cases) {
        try {
            SnapshotDevice parsed(snapshot);
            // Reached only if the constructor accepted the value. It records the failure and lets
            // the remaining cases run.
            ADD_FAILURE() << message;
        } catch (const SnapshotError& e) {
            // Only the start is compared, as some expected texts stop early, such as
            // "snapshot.files./a: must be".
            EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
        }
    }
    // Content that is no property list and a path with no file must both surface as SnapshotError,
    // so a caller needs just one handler.
    EXPECT_THROW(SnapshotDevice::open(testing::fixture("not-a-plist.txt")), SnapshotError);
    EXPECT_THROW(SnapshotDevice::open("/nonexistent.plist"), SnapshotError);
}

TEST_F(SnapshotDeviceTest, ReplaysTicksByStepAndMemoryBySecond) {
    auto snapshot = SnapshotDevice::open(testing::sampleDevice("iphone6s-stock.plist"));
    setCurrentDevice(snapshot);
    // Each call moves on to the next recorded step, although the clock stands still between the
    // two.
    const auto first = snapshot->processorLoadTicks();
    const auto second = snapshot->processorLoadTicks();
    ASSERT_TRUE(first && second);
    // Index 0 holds the user ticks. Only the difference is checked, because load is worked out
    // from the growth between two readings.
    EXPECT_EQ((*second)[0] - (*first)[0], 31u);
    const auto a = snapshot->vmStatistics();
    // Asking again in the same second must not move memory on, unlike the ticks above.
    EXPECT_EQ(snapshot->vmStatistics()->words, a->words);
    // The test clock is moved by hand, so the next memory sample comes up without waiting.
    clock->advance(1.0);
    EXPECT_NE(snapshot->vmStatistics()->words, a->words);
}

TEST_F(SnapshotDeviceTest, LinksResolveInEveryComponentAsTheKernelDoes) {
    const auto link = [](const char* target) {
        return Value::dictionary({{"link", Value::string(target)}});
    };
    // The entries list only some folders. /private/var/jb has none of its own and exists because a
    // path below it does. A relative target starts from the folder that holds the link: "../.." in
    // /private/var/mobile leads to /private.
    SnapshotDevice snapshot(
        snapshotWith("files", Value::dictionary({
                                  {"/var", link("/private/var")},
                                  {"/private/var/jb/.installed_dopamine", Value::string("file")},
                                  {"/private/var/mobile", Value::string("directory")},
                                  {"/private/var/mobile/up", link("../..")},
                                  {"/etc", link("private/etc")},
                                  {"/private/etc/hosts", Value::string("file")},
                                  {"/loop/a", link("/loop/b")},
                                  {"/loop/b", link("/loop/a")},
                                  {"/private/var/file", Value::string("file")},
                                  {"/lastlink", link("/private/var/mobile")},
                              })));
    // The flag says whether a link in the last component is followed; links before it are followed
    // either way. That is why /loop/a is a symbolic link when not followed, while /loop/a/x gives
    // nothing even then: the loop lies on the way. The path through up goes to /private, then
    // var/jb, and "." changes nothing.
    const std::tuple<const char*, bool, std::optional<FileType>> cases[] = {
        {"/var/jb/.installed_dopamine", true, FileType::Regular},
        {"/var/jb/.installed_dopamine", false, FileType::Regular},  // only the last stays
        {"/var/jb", true, FileType::Directory},                     // implied by what it holds
        {"/private/var/mobile/up/var/jb/./.installed_dopamine", true, FileType::Regular},
        {"/etc/hosts", true, FileType::Regular},  // a relative target
        {"/loop/a", true, std::nullopt},
        {"/loop/a/x", false, std::nullopt},
        {"/loop/a", false, FileType::SymbolicLink},
        {"/private/var/file/x", true, std::nullopt},  // a file is no folder
        {"/lastlink", false, FileType::SymbolicLink},
        {"/lastlink", true, FileType::Directory},
        {"/", true, FileType::Directory},
        {"/nothing", true, std::nullopt},
    };
    for (const auto& [path, follow, expected] : cases)
        EXPECT_EQ(snapshot.fileType(path, follow), expected) << path << " " << follow;
}

TEST_F(SnapshotDeviceTest, AProcessTakesItsSignatureFromABinary) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path folder =
        fs::temp_directory_path() / ("tarnwick-sigfile-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ifstream in(testing::fixture("macho/esbuild-0.20.2-darwin-arm64.sig"), std::ios::binary);
    // Istreambuf iterators copy the raw bytes, whereas formatted reading would skip those that
    // look like white space.
    const std::string signature((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(folder / "esbuild", std::ios::binary)
        << testing::thinMachO(0x0100000C, signature);
    // Builds a snapshot of one process, pid 5, with the given keys added. The entries are taken by
    // value so that they can be moved into the dictionary.
    const auto withFile = [](Value::Dictionary extra) {
        Value::Dictionary entry{{"pid", Value::integer(5)}};
        for (auto& e : extra)
            entry.push_back(std::move(e));
        return snapshotWith("processes", Value::array({Value::dictionary(std::move(entry))}));
    };
    // The second argument is the folder in which signatureFile is looked up, so the bare name
    // "esbuild" finds the file just written.
    SnapshotDevice recorded(withFile({{"signatureFile", Value::string("esbuild")},
                                      {"architecture", Value::string("arm64")}}),
                            folder);
    const auto blob = recorded.codeSigning(5, CodeSigningQuery::Blob);
    ASSERT_TRUE(blob);
    // The answer must be the signature alone, byte for byte, without the rest of the binary around
    // it.
    EXPECT_EQ(std::string(blob->begin(), blob->end()), signature);
    // The first case names the same file but asks for x86_64, so an existing binary is refused for
    // want of a matching slice. The second fails earlier, when the file is opened.
    const std::pair<Value, const char*> refused[] = {
        {withFile({{"signatureFile", Value::string("esbuild")},
                   {"architecture", Value::string("x86_64")}}),
         "no signed slice of architecture x86_64"},
        {withFile({{"signatureFile", Value::string("missing")}}), "cannot open"},
    };
    for (const auto& [snapshot, message] : refused) {
        try {
            SnapshotDevice parsed(snapshot, folder);
            ADD_FAILURE() << message;
        } catch (const SnapshotError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            // Whatever went wrong with the file, the message still begins with the key that named
            // it.
            EXPECT_TRUE(std::string(e.what()).starts_with("snapshot.processes[0].signatureFile: "));
        }
    }
    fs::remove_all(folder);
}

// A snapshot reads no file outside its own folder, whatever it names, and its messages do not
// tell whether a file outside exists.
TEST_F(SnapshotDeviceTest, NamedFilesStayInsideTheSnapshotsFolder) {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::temp_directory_path() / ("tarnwick-confined-" + std::to_string(::getpid()));
    // The snapshot's folder lies one level below base, which leaves room beside it for a file that
    // must stay out of reach.
    const fs::path folder = base / "snapshot";
    fs::create_directories(folder / "sub");
    std::ifstream in(testing::fixture("macho/esbuild-0.20.2-darwin-arm64.sig"), std::ios::binary);
    const std::string signature((std::istreambuf_iterator<char>(in)), {});
    const std::string binary = testing::thinMachO(0x0100000C, signature);
    // The same valid binary is written outside and inside, so a refusal can only be due to where
    // the name leads, not to the content.
    std::ofstream(base / "outside", std::ios::binary) << binary;
    std::ofstream(folder / "sub" / "inside", std::ios::binary) << binary;
    fs::create_symlink(base / "outside", folder / "link");
    // This link to a folder covers a link in the middle of a path; the one above covers a link as
    // the last component.
    fs::create_directory_symlink(base, folder / "up");
    fs::create_directory(folder / "folder");
    // Opening a FIFO for reading normally waits for a writer, so a reader that opened it without
    // precautions could hang here.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const auto naming = [](const std::string& name) {
        return snapshotWith(
            "processes",
            Value::array({Value::dictionary(
                {{"pid", Value::integer(5)}, {"signatureFile", Value::string(name)}})}));
    };
    // Dots and doubled slashes are no reason for refusal as long as the path stays inside:
    // "sub/../sub/inside" climbs only back to the folder itself.
    for (const char* name : {"sub/inside", "./sub//inside", "sub/../sub/inside"}) {
        EXPECT_NO_THROW(SnapshotDevice(naming(name), folder)) << name;
    }
    // The pairs outside and missing expect the same text, though only the first of each exists.
    // "sub/../../outside" goes down one level and up two, which ends in base. An empty name counts
    // as not inside.
    const std::pair<std::string, const char*> refused[] = {
        {(base / "outside").string(), "must name a file inside the folder"},
        {"../outside", "must name a file inside the folder"},
        {"../missing", "must name a file inside the folder"},
        {"sub/../../outside", "must name a file inside the folder"},
        {"", "must name a file inside the folder"},
        {"link", "is a symbolic link"},
        {"up/outside", "passes through a symbolic link"},
        {"up/missing", "passes through a symbolic link"},
        {"folder", "is a directory"},
        {"fifo", "is not a regular file"},
    };
    for (const auto& [name, message] : refused) {
        try {
            SnapshotDevice parsed(naming(name), folder);
            ADD_FAILURE() << name;
        } catch (const SnapshotError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // Read from no folder at all (bytes handed over directly), a named file is refused unopened.
    try {
        // The same name was accepted above when a folder was given, so the missing folder is the
        // only reason left to refuse it.
        SnapshotDevice parsed(naming("sub/inside"));
        ADD_FAILURE();
    } catch (const SnapshotError& e) {
        EXPECT_NE(std::string(e.what()).find("not read from a folder"), std::string::npos);
    }
    fs::remove_all(base);
}

TEST_F(SnapshotDeviceTest, SignaturesBeyondWhatTheQueryReadsAreRefused) {
    // (1 << 20) + 1 is 1048577 bytes, one more than the limit. The refusal comes at construction,
    // before any query could return a signature cut short.
    const Value snapshot = snapshotWith(
        "processes",
        Value::array({Value::dictionary(
            {{"pid", Value::integer(7)}, {"signature", Value::data(Bytes((1u << 20) + 1, 0))}})}));
    try {
        SnapshotDevice parsed(snapshot);
        ADD_FAILURE();
    } catch (const SnapshotError& e) {
        EXPECT_NE(std::string(e.what()).find("signature of process 7 is larger than 1 MiB"),
                  std::string::npos)
            << e.what();
    }
}

// A signature answer is the SuperBlob up to its own length: the 1 MiB scratch buffer is cleared
// that far between processes, so a process whose blob claims more than it holds shows zeros
// there, never the bytes the process before it left.
TEST_F(SnapshotDeviceTest, ASignatureCopyNeverCarriesAnotherProcesssBytes) {
    // Holds 200 bytes but claims 16 in the length field at offset 4. If the buffer were cleared
    // only as far as that claim, bytes 16 to 199 would keep 0xAA for the next process.
    Bytes longer(200, 0xAA);
    putBigEndian32(longer, 4, 16);
    // The opposite case: 12 bytes held, 64 claimed. Bytes 12 to 63 are the ones that could show
    // what was left behind.
    Bytes shorter(12, 0x11);
    putBigEndian32(shorter, 4, 64);
    const auto process = [](std::int64_t pid, const Bytes& signature) {
        return Value::dictionary({{"pid", Value::integer(pid)},
                                  {"identity", Value::string("id")},
                                  {"signature", Value::data(signature)}});
    };
    // The longer signature is listed first, so that its bytes can be in the buffer by the time
    // process 2 is read.
    setCurrentDevice(std::make_shared<SnapshotDevice>(Value::dictionary(
        {{"processes", Value::array({process(1, longer), process(2, shorter)})},
         {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})}})));
    // The table reads from the current device, so the snapshot has to be installed before this
    // call.
    ProcessTable::shared().rebuild();
    const ProcessRecord* second = ProcessTable::shared().recordForPid(2);
    ASSERT_TRUE(second && second->blob);
    // The size follows the claimed length and not the 12 bytes given, which is what brings the gap
    // into the answer.
    ASSERT_EQ(second->blob->size(), 64u);
    // The check starts at byte 12, just after the process's own bytes. A leftover 0xAA would fail
    // it.
    EXPECT_TRUE(std::all_of(second->blob->begin() + 12, second->blob->end(),
                            [](std::uint8_t b) { return b == 0; }));
}

// Whatever the recorder writes, the reader takes back: 64-bit figures of 2^63 and more
// included, which the property-list library writes as negative numbers.
TEST_F(SnapshotDeviceTest, ARecordingOfExtremeValuesReplays) {
    // Read as a signed 64-bit number, this value is -1, kMax - 1 is -2 and 2^63 is the lowest
    // number there is. The reader has to turn each back into its unsigned figure.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    device->contents().ownPid = 42;
    device->contents().physicalMemory = kMax;
    device->contents().pageSize = std::uint64_t{1} << 63;
    device->contents().kernelPageSize = kMax - 1;
    // With a block size of 1 even kMax blocks stay under the 2^64 byte limit, and free and
    // available blocks do not exceed the total. Without that the reader would refuse the
    // recording.
    device->contents().fileSystems["/"] =
        FileSystemStats{1, kMax, kMax - 1, std::uint64_t{1} << 63, 0};
    RecordingPlan plan;
    plan.fileSystemPaths = {"/"};
    plan.profile = "phone";
    plan.samples = 1;
    // Replaces the wait between samples with nothing, so that recording takes no real time.
    plan.sleep = [](double) {};
    const Value recording = recordDevice(*device, plan);
    // Both written forms are replayed, because each has its own encoding of integers and could
    // lose the top bit by itself.
    for (const std::string& bytes :
         {toXmlPropertyList(recording), toBinaryPropertyList(recording)}) {
        SnapshotDevice replayed(parsePropertyList(bytes));
        EXPECT_EQ(replayed.physicalMemory(), kMax);
        EXPECT_EQ(replayed.pageSize(), std::uint64_t{1} << 63);
        EXPECT_EQ(replayed.kernelPageSize(), kMax - 1);
        const auto disk = replayed.fileSystemStats("/");
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->blocks, kMax);
        EXPECT_EQ(disk->freeBlocks, kMax - 1);
        EXPECT_EQ(disk->availableBlocks, std::uint64_t{1} << 63);
    }
}

TEST_F(SnapshotDeviceTest, FilesLinksAndFileSystems) {
    auto snapshot = SnapshotDevice::open(testing::sampleDevice("iphone6s-stock.plist"));
    setCurrentDevice(snapshot);
    darwin::stat_record s{};
    // lstat reports the link itself and stat what it leads to, so the same path gives two types.
    ASSERT_EQ(darwin::lstat("/var", &s), 0);
    EXPECT_EQ(s.st_type, FileType::SymbolicLink);
    ASSERT_EQ(darwin::stat("/var", &s), 0);
    EXPECT_EQ(s.st_type, FileType::Directory);
    // A path the stock sample does not hold fails with -1, as the system call does.
    EXPECT_EQ(darwin::stat("/Applications/Cydia.app", &s), -1);
    darwin::statfs_record fs{};
    // Neither path need be a mount point: the answer is that of the file system holding it. The
    // documents folder and /usr/lib give different block counts, so they must be matched to
    // different file systems.
    ASSERT_EQ(darwin::statfs(darwin::documentsDirectory().c_str(), &fs), 0);
    EXPECT_EQ(fs.f_blocks, 15141680u);
    ASSERT_EQ(darwin::statfs("/usr/lib", &fs), 0);
    EXPECT_EQ(fs.f_blocks, 1048576u);
}

}  // namespace
}  // namespace tarnwick
