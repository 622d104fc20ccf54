#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/value.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_host_traces.hpp"

namespace tarnwick {

class SnapshotError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A device described in a property-list file (see docs/snapshot-format.md). The whole file is
// checked when it is opened, so a malformed snapshot fails at once with a message naming the key.
class SnapshotDevice : public Device {
  public:
    // Files the snapshot names (a process's signatureFile) are read inside folder only; without
    // a folder, a snapshot that names one is refused.
    explicit SnapshotDevice(const Value& snapshot,
                            std::optional<std::filesystem::path> folder = std::nullopt);
    static std::shared_ptr<SnapshotDevice> open(const std::filesystem::path& path);

    const std::string& name() const { return name_; }
    // The profile the device was recorded under: "phone" (the default) or "linux".
    const std::string& profileName() const { return profile_; }

    std::optional<Bytes> sysctlValue(std::string_view name) override;
    std::optional<std::vector<std::uint32_t>> processorLoadTicks() override;
    std::optional<VmStatistics> vmStatistics() override;
    std::uint64_t pageSize() override { return pageSize_; }
    std::uint64_t kernelPageSize() override { return kernelPageSize_; }
    std::optional<FileSystemStats> fileSystemStats(const std::string& path) override;
    std::optional<std::array<double, 3>> loadAverages() override { return loadAverages_; }
    std::optional<UnameFields> unameFields() override { return uname_; }
    std::optional<FileType> fileType(const std::string& path, bool followLinks) override;
    std::optional<std::string> linkTarget(const std::string& path) override;
    std::string operatingSystemVersionString() override { return osVersion_; }
    std::uint64_t physicalMemory() override { return physicalMemory_; }
    std::string documentsDirectory() override { return documents_; }
    // The time the snapshot was recorded, running on from when it was opened.
    double currentTime() override;

    std::optional<std::vector<std::int32_t>> processIds() override;
    std::optional<ProcessInfo> processInfo(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;
    std::optional<std::int32_t> cpuType(std::int32_t pid) override;
    std::optional<Bytes> codeSigning(std::int32_t pid, CodeSigningQuery query) override;
    std::optional<Provenance> provenance(std::int32_t pid) override;
    std::optional<std::string> packageOfFile(const std::string& path) override;
    std::vector<std::string> loaderVariables(std::int32_t pid) override;
    std::vector<std::string> preloadedLibraries() override { return preloadedLibraries_; }
    // A hidden process answers though the listing leaves it out.
    bool processAnswers(std::int32_t pid) override { return processes_.contains(pid); }
    std::optional<std::int64_t> taskCount() override { return taskCount_; }
    std::int32_t largestPid() override { return largestPid_; }
    std::optional<KernelIntegrity> kernelIntegrity() override { return kernelIntegrity_; }
    // Defined in snapshot_host_traces.cpp.
    std::optional<std::vector<ListeningSocket>> listeningSockets() override;
    std::vector<std::uint64_t> socketsOfProcess(std::int32_t pid) override;
    std::optional<std::vector<Account>> accounts() override;
    std::optional<std::vector<SetIdProgram>> setIdPrograms() override;
    std::optional<std::vector<PersistenceEntry>> persistenceEntries() override;
    std::optional<ProcessTraces> processTraces(std::int32_t pid) override;
    std::int32_t ownPid() override { return ownPid_; }
    std::vector<std::string> loadedImages() override { return loadedImages_; }
    bool forkAllowed() override { return forkAllowed_; }
    bool kernelTaskAvailable() override { return kernelTaskAvailable_; }
    std::optional<SignatureVerdict> submitOwnSignature(bool altered) override {
        return altered ? alteredSignature_ : genuineSignature_;
    }

    // One recorded process; every absent part fails its query.
    struct Process {
        ProcessInfo info;
        std::optional<std::string> path;
        std::optional<std::string> identity;
        std::optional<std::uint32_t> csStatus;
        std::optional<std::int32_t> cpuType;
        std::optional<Bytes> cdHash;
        std::optional<std::string> entitlements;
        // Shared by every process that names the same signature file.
        std::shared_ptr<const Bytes> signature;
        std::optional<Provenance> provenance;
        std::vector<std::string> loaderVariables;
        std::optional<ProcessTraces> traces;
        // Left out of the process listing (a rootkit hides it).
        bool hidden = false;
    };

  private:
    struct FileEntry {
        FileType type = FileType::Regular;
        std::string linkTarget;
    };

    bool impliedDirectory(const std::string& path) const;

    std::string name_;
    std::string profile_ = "phone";
    std::map<std::string, Bytes, std::less<>> sysctl_;
    std::optional<UnameFields> uname_;
    std::string osVersion_;
    std::uint64_t physicalMemory_ = 0;
    std::uint64_t pageSize_ = 4096;
    std::uint64_t kernelPageSize_ = 4096;
    std::string documents_ = "/";
    std::map<std::string, FileSystemStats> fileSystems_;
    std::optional<std::array<double, 3>> loadAverages_;
    std::vector<std::uint32_t> tickBase_;
    std::vector<std::vector<std::uint32_t>> tickSteps_;
    std::vector<std::uint32_t> ticks_;
    std::size_t tickQueries_ = 0;
    std::vector<VmStatistics> vmSamples_;
    double openedAt_;
    std::optional<double> recordedAt_;
    std::map<std::string, FileEntry, std::less<>> files_;
    std::map<std::int32_t, Process> processes_;
    std::int32_t ownPid_ = 0;
    std::vector<std::string> loadedImages_;
    bool forkAllowed_ = false;
    bool processListing_ = false;
    bool kernelTaskAvailable_ = false;
    std::optional<SignatureVerdict> genuineSignature_;
    std::optional<SignatureVerdict> alteredSignature_;
    std::map<std::string, std::string, std::less<>> packages_;
    std::vector<std::string> preloadedLibraries_;
    std::optional<KernelIntegrity> kernelIntegrity_;
    HostTraces hostTraces_;
    std::int32_t largestPid_ = 99999;
    std::optional<std::int64_t> taskCount_;
};

}  // namespace tarnwick
