/*
 * Answers device queries from one SnapshotContents that the device owns, without asking the
 * running host. Plain fields are returned as they stand, lookups by process or path give an empty
 * answer for what was not recorded, and host traces pass through recorded(), which turns a missing
 * one into a reason. Most answers depend on the contents alone, but the processor ticks advance
 * with each query, and the current time and memory samples follow the clock from the moment of
 * construction.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "foundation/value.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_contents.hpp"
#include "platform/snapshot/snapshot_file.hpp"

namespace tarnwick {

// A device described in a snapshot (see docs/snapshot-format.md), answering every query from what
// the snapshot recorded. The file is read and checked whole before the device exists
// (snapshot_file.hpp).
class SnapshotDevice : public Device {
  public:
    // Also takes the clock reading from which the current time and the memory samples are counted.
    explicit SnapshotDevice(SnapshotContents contents);
    // Reads the snapshot first; throws SnapshotError naming the key of a malformed one.
    explicit SnapshotDevice(const Value& snapshot,
                            std::optional<std::filesystem::path> folder = std::nullopt);
    // The whole file is read before the device is made, so a failed read leaves no half-filled
    // device.
    static std::shared_ptr<SnapshotDevice> open(const std::filesystem::path& path);

    const std::string& name() const { return contents_.name; }
    // Also decides which reason recorded() gives for a missing trace.
    const std::string& profileName() const { return contents_.profile; }
    // What the device answers from; a change shows in the next answer.
    SnapshotContents& contents() { return contents_; }

    // Matches the exact name; a name that was not recorded gives nullopt.
    std::optional<Bytes> sysctlValue(std::string_view name) override;
    // Each call moves the replay on, so an extra caller changes what the next one sees. With base
    // {100, 50} and steps {1, 2} and {3, 4}, the answers run {100, 50}, {101, 52}, {104, 56}, then
    // {105, 58} as the cycle starts over.
    std::optional<std::vector<std::uint32_t>> processorLoadTicks() override;
    // Picks the sample by whole seconds since opening: with three samples, 4.7 seconds gives index
    // 4 % 3 = 1.
    std::optional<VmStatistics> vmStatistics() override;
    std::uint64_t pageSize() override { return contents_.pageSize; }
    std::uint64_t kernelPageSize() override { return contents_.kernelPageSize; }
    // The longest containing mount point wins, compared at folder boundaries: with "/" and "/home"
    // mounted, "/home/a" belongs to "/home" but "/homework" to "/".
    std::optional<FileSystemStats> fileSystemStats(const std::string& path) override;
    std::optional<std::array<double, 3>> loadAverages() override { return contents_.loadAverages; }
    std::optional<UnameFields> unameFields() override { return contents_.uname; }
    // Follows at most 32 links; a loop or a missing step gives nullopt. A folder that is not
    // listed counts as a directory if something listed lies below it.
    std::optional<FileType> fileType(const std::string& path, bool followLinks) override;
    // Looks up the path as written, without resolving links in its parent folders, and gives
    // nullopt for anything but a symbolic link.
    std::optional<std::string> linkTarget(const std::string& path) override;
    std::string operatingSystemVersionString() override { return contents_.osVersion; }
    std::optional<std::string> partialReading() const override { return contents_.partialReading; }
    std::uint64_t physicalMemory() override { return contents_.physicalMemory; }
    std::string documentsDirectory() override { return contents_.documents; }
    // The time the snapshot was recorded, running on from when it was opened.
    double currentTime() override;

    // Gives nullopt when the recording has no process listing, which differs from an empty list.
    // Hidden processes are left out, and the ids ascend.
    std::optional<std::vector<std::int32_t>> processIds() override;
    // Does not look at the hidden flag, so a process missing from the listing can still be
    // described by its id.
    std::optional<ProcessInfo> processInfo(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;
    std::optional<std::int32_t> cpuType(std::int32_t pid) override;
    // Status comes as four little-endian bytes. Blob is cut to the length in its own header, bytes
    // 4 to 7 with the highest first: 00 00 00 20 keeps 32 bytes, or fewer if the signature is
    // shorter.
    std::optional<Bytes> codeSigning(std::int32_t pid, CodeSigningQuery query) override;
    std::optional<Provenance> provenance(std::int32_t pid) override;
    std::optional<std::string> packageOfPath(const std::string& path) override;
    std::vector<std::string> loaderVariables(std::int32_t pid) override;
    std::vector<std::string> preloadedLibraries() override { return contents_.preloadedLibraries; }
    // A hidden process answers though the listing leaves it out.
    bool processAnswers(std::int32_t pid) override { return contents_.processes.contains(pid); }
    // Walks the recorded ids and not the whole range, so a huge last costs nothing extra. With 0,
    // 5 and 9 recorded and last 8, only 5 is returned.
    std::vector<std::int32_t> answeringIds(std::int32_t last) override;
    std::optional<std::int64_t> taskCount() override { return contents_.taskCount; }
    std::int32_t largestPid() override { return contents_.largestPid; }
    // The host traces, as the trace table read them; a missing one says why.
    Answer<KernelIntegrity> kernelIntegrity() override {
        return recorded(contents_.kernelIntegrity, "kernelIntegrity");
    }
    Answer<std::vector<ListeningSocket>> listeningSockets() override {
        return recorded(contents_.listeningSockets, "listeningSockets");
    }
    // An unknown process and one without sockets both give an empty list.
    std::vector<std::uint64_t> socketsOfProcess(std::int32_t pid) override;
    Answer<std::vector<Account>> accounts() override {
        return recorded(contents_.accounts, "accounts");
    }
    std::vector<std::string> accountsOnlyInShadow() override {
        return contents_.accountsOnlyInShadow;
    }
    std::vector<GroupMember> membersOnlyInGroups() override {
        return contents_.membersOnlyInGroups;
    }
    // The recorded processes whose parent it is, hidden ones among them.
    std::vector<std::int32_t> childProcessIds(std::int32_t pid) override;
    std::vector<RestlessProgram> restlessPrograms() override { return contents_.restlessPrograms; }
    std::vector<HiddenSocket> socketsInOneView() override { return contents_.socketsInOneView; }
    Answer<std::vector<SetIdProgram>> setIdPrograms() override {
        return recorded(contents_.setIdPrograms, "setIdPrograms");
    }
    Answer<std::vector<PersistenceEntry>> persistenceEntries() override {
        return recorded(contents_.persistence, "persistence");
    }
    Answer<AccessConfiguration> accessConfiguration() override {
        return recorded(contents_.access, "access");
    }
    Answer<std::vector<DeviceFolderStray>> deviceFolderStrays() override {
        return recorded(contents_.deviceFolderStrays, "deviceFolderStrays");
    }
    Answer<std::vector<BootSetting>> bootSettings() override {
        return recorded(contents_.bootSettings, "bootSettings");
    }
    Answer<std::vector<TrustedCertificate>> trustedCertificates() override {
        return recorded(contents_.trustedCertificates, "trustedCertificates");
    }
    Answer<std::vector<RawSocket>> rawSockets() override {
        return recorded(contents_.rawSockets, "rawSockets");
    }
    Answer<std::vector<LoaderFolder>> loaderFolders() override {
        return recorded(contents_.loaderFolders, "loaderFolders");
    }
    Answer<PackagedCodeIntegrity> packagedCodeIntegrity() override {
        return recorded(contents_.packagedCode, "packagedCode");
    }
    Answer<std::vector<Mount>> mounts() override { return recorded(contents_.mounts, "mounts"); }
    Answer<std::vector<PacketSocket>> packetSockets() override {
        return recorded(contents_.packetSockets, "packetSockets");
    }
    Answer<std::vector<NetworkInterface>> networkInterfaces() override {
        return recorded(contents_.interfaces, "interfaces");
    }
    Answer<std::vector<ConnectedSocket>> connectedSockets() override {
        return recorded(contents_.connections, "connections");
    }
    std::optional<ProcessTraces> processTraces(std::int32_t pid) override;
    // Defined in snapshot_process_code.cpp.
    std::optional<std::vector<Provenance>> mappedCode(std::int32_t pid) override;
    std::vector<NamedProgram> namedPrograms(std::int32_t pid) override;
    std::optional<StreamSockets> streamSockets(std::int32_t pid) override;
    std::int32_t ownPid() override { return contents_.ownPid; }
    std::vector<std::string> loadedImages() override { return contents_.loadedImages; }
    std::vector<std::string> unlinkedImages() override { return contents_.unlinkedImages; }
    bool forkAllowed() override { return contents_.forkAllowed; }
    bool kernelTaskAvailable() override { return contents_.kernelTaskAvailable; }
    // Nothing is submitted: the flag picks one of two recorded verdicts, and nullopt means that
    // one was not recorded.
    std::optional<SignatureVerdict> submitOwnSignature(bool altered) override {
        return altered ? contents_.alteredSignature : contents_.genuineSignature;
    }

  private:
    // A recorded trace, or why there is none: a phone has no such trace, and a recording of a
    // host without the key did not record it.
    template <typename T>
    Answer<T> recorded(const std::optional<T>& trace, std::string_view key) const {
        // An empty list is still a recorded trace and is returned as such; only an unset optional
        // goes on to the reasons below.
        if (trace) return *trace;
        return contents_.profile == "phone" ? doesNotApply() : notRecorded(key);
    }
    // Looks for the first listed path at or after the folder's name with a slash added, so "/ab/c"
    // implies "/ab" but not "/a".
    bool impliedDirectory(const std::string& path) const;

    SnapshotContents contents_;
    // Each parent's children, indexed when first asked.
    std::optional<std::unordered_map<std::int32_t, std::vector<std::int32_t>>> children_;
    // The base the present replay started from; when the contents hold a different one, the replay
    // begins again.
    std::vector<std::uint32_t> replayedBase_;
    // The running sums: each step is added to the previous answer, not to the base.
    std::vector<std::uint32_t> ticks_;
    // Zero means the next answer is the base; after that, the count less one selects the step,
    // modulo the number of steps.
    std::size_t tickQueries_ = 0;
    double openedAt_;
};

}  // namespace tarnwick
