#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/artefact.hpp"
#include "foundation/clock.hpp"
#include "foundation/log.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_device.hpp"

namespace tarnwick::testing {

// A device whose every answer a test sets, counting the queries it receives.
class FakeDevice : public Device {
  public:
    std::map<std::string, Bytes, std::less<>> sysctl;
    std::optional<std::vector<std::uint32_t>> ticks;
    std::optional<VmStatistics> vm;
    std::uint64_t page = 16384;
    std::uint64_t kernelPage = 4096;
    std::optional<FileSystemStats> disk;
    std::optional<std::array<double, 3>> load;
    std::optional<UnameFields> uname;
    std::map<std::string, FileType> files;
    std::string osVersion = "Version 9.3.2 (Build 13F69)";
    std::uint64_t memory = 0;
    std::string documents = "/var/mobile/Documents";

    std::map<std::string, int, std::less<>> sysctlQueries;
    int tickQueries = 0;
    int vmQueries = 0;

    std::optional<Bytes> sysctlValue(std::string_view name) override;
    std::optional<std::vector<std::uint32_t>> processorLoadTicks() override;
    std::optional<VmStatistics> vmStatistics() override;
    std::uint64_t pageSize() override { return page; }
    std::uint64_t kernelPageSize() override { return kernelPage; }
    std::optional<FileSystemStats> fileSystemStats(const std::string&) override { return disk; }
    std::optional<std::array<double, 3>> loadAverages() override { return load; }
    std::optional<UnameFields> unameFields() override { return uname; }
    std::optional<FileType> fileType(const std::string& path, bool followLinks) override;
    std::optional<std::string> linkTarget(const std::string&) override { return std::nullopt; }
    std::string operatingSystemVersionString() override { return osVersion; }
    std::uint64_t physicalMemory() override { return memory; }
    std::string documentsDirectory() override { return documents; }
    double currentTime() override { return Clock::current().now(); }

    // Processes as a snapshot records them; the application is ownProcess.
    std::map<std::int32_t, SnapshotDevice::Process> processes;
    std::int32_t ownProcess = 0;
    std::vector<std::string> images;
    bool fork = false;
    bool listing = true;
    bool kernelTask = false;
    std::optional<SignatureVerdict> genuine, altered;
    int processQueries = 0;

    std::optional<std::vector<std::int32_t>> processIds() override;
    std::optional<ProcessInfo> processInfo(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;
    std::optional<std::int32_t> cpuType(std::int32_t pid) override;
    std::optional<Bytes> codeSigning(std::int32_t pid, CodeSigningQuery query) override;
    std::int32_t ownPid() override { return ownProcess; }
    std::vector<std::string> loadedImages() override { return images; }
    bool forkAllowed() override { return fork; }
    bool kernelTaskAvailable() override { return kernelTask; }
    std::optional<SignatureVerdict> submitOwnSignature(bool alteredCopy) override {
        return alteredCopy ? altered : genuine;
    }

    std::map<std::string, std::string> packages;
    std::vector<std::string> preloaded;
    std::int32_t pidMax = 99999;
    std::optional<KernelIntegrity> integrity;

    std::optional<Provenance> provenance(std::int32_t pid) override;
    std::optional<std::string> packageOfFile(const std::string& path) override;
    std::vector<std::string> loaderVariables(std::int32_t pid) override;
    std::vector<std::string> preloadedLibraries() override { return preloaded; }
    bool processAnswers(std::int32_t pid) override { return processes.contains(pid); }
    std::int32_t largestPid() override { return pidMax; }
    std::optional<std::int64_t> taskCount() override { return std::nullopt; }
    std::optional<KernelIntegrity> kernelIntegrity() override { return integrity; }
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
// clock and a fake device.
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
    std::shared_ptr<FakeDevice> device;
};

// What a command line printed to standard output, and its exit status.
struct Outcome {
    int status;
    std::string out;
};
Outcome shell(const std::string& line);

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
std::string sampleDevice(const std::string& name);

}  // namespace tarnwick::testing
