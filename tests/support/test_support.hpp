#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/artefact.hpp"
#include "foundation/clock.hpp"
#include "foundation/log.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_device.hpp"

namespace tarnwick::testing {

// A folder of this test's own under the temporary folder (not yet made): the prefix, the process
// and the test's name, so that tests running side by side never share one.
std::filesystem::path scratchFolder(std::string_view prefix);

// The snapshot device, which a test sets up through its contents, counting the queries whose
// number a test checks.
class CountingDevice : public SnapshotDevice {
  public:
    CountingDevice();

    std::map<std::string, int, std::less<>> sysctlQueries;
    int tickQueries = 0;
    int vmQueries = 0;
    int processQueries = 0;
    int listQueries = 0;

    std::optional<Bytes> sysctlValue(std::string_view name) override;
    std::optional<std::vector<std::uint32_t>> processorLoadTicks() override;
    std::optional<VmStatistics> vmStatistics() override;
    std::optional<Bytes> codeSigning(std::int32_t pid, CodeSigningQuery query) override;
    std::optional<std::vector<std::int32_t>> processIds() override;
};

// A fact whose answer a test sets, counting how often it is evaluated.
class StubArtefact : public Artefact {
  public:
    StubArtefact(std::string id, bool value) : fact(value), id_(std::move(id)) {}
    Text uuid() override { return id_; }
    Text titleFactPassed() override { return "passed"; }
    Text titleFactFailed() override { return "failed"; }
    bool getFact() override {
        ++evaluations;
        return fact;
    }

    bool fact;
    int evaluations = 0;

  private:
    std::string id_;
};

// Every test starts from fresh process-wide state: empty registries, a memory log, a manual
// clock and an empty snapshot device.
class TarnwickTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The lines logged since the test began (or since the last clearLog()).
    const std::vector<std::string>& logLines() const { return log->lines; }
    void clearLog() { log->lines.clear(); }
    int countLog(const std::string& line) const;
    // Runs the load hooks of the named classes only.
    void load(std::initializer_list<void (*)()> hooks);

    std::shared_ptr<MemoryLog> log;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<CountingDevice> device;
};

// What a command printed, and its exit status (128 and the signal for one that a signal ended).
// A command that cannot be started or waited for fails the test with the reason and reads as
// status -1.
struct Outcome {
    int status;
    std::string out;
};
// A line for /bin/sh: its standard output only, unless the line says `2>&1`. Every path in it goes
// through quoted(), since the checkout may lie anywhere.
Outcome shell(const std::string& line);
// A program and its arguments, with no shell between (no quoting, and each argument may be as long
// as the kernel takes one): its standard output and error together.
Outcome run(const std::vector<std::string>& arguments);
// A text as one word of a shell line, whatever it holds.
std::string quoted(std::string_view text);

// A thin 64-bit Mach-O image of the CPU type whose one load command points at the signature
// appended to it (no command without a signature).
std::string thinMachO(std::int32_t cpuType, const std::string& signature);

// A thin arm64 image signed ad hoc with `identifier`: one SHA-256 code directory over its 4 KiB
// pages whose special slots hold the SHA-256 of the given bytes (slot 1 an information property
// list, 3 a resource seal), the other slots empty; with a team and entitlements (an XML property
// list) when given.
std::string adHocSignedMachO(const std::string& identifier,
                             std::map<std::uint32_t, std::string> specialSlots,
                             const std::string& team = "", const std::string& entitlements = "");

std::string fixture(const std::string& name);
// The current device recorded as `snapshot` records it: the loaded facts evaluated under a
// question recorder, then the device asked what they asked (one sample).
Value recordAsTheCommandDoes(const std::string& profile);
std::string sampleDevice(const std::string& name);

}  // namespace tarnwick::testing
