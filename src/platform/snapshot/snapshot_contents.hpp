#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/device.hpp"
#include "platform/running_code.hpp"
#include "platform/snapshot/snapshot_process_code.hpp"

namespace tarnwick {

// Everything a snapshot file says about its device, read and checked (snapshot_file.hpp); the
// snapshot device answers from it. Every absent part fails its query.
struct SnapshotContents {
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
        ProcessCode code;
        // Left out of the process listing (a rootkit hides it).
        bool hidden = false;
    };

    struct FileEntry {
        FileType type = FileType::Regular;
        std::string linkTarget;
    };

    std::string name;
    // The profile the device was recorded under: "phone" (the default) or "linux".
    std::string profile = "phone";
    std::map<std::string, Bytes, std::less<>> sysctl;
    std::optional<UnameFields> uname;
    std::string osVersion;
    // Why the recorded run could not read everything (a recording made without root).
    std::optional<std::string> partialReading;
    std::uint64_t physicalMemory = 0;
    std::uint64_t pageSize = 4096;
    std::uint64_t kernelPageSize = 4096;
    std::string documents = "/";
    std::map<std::string, FileSystemStats> fileSystems;
    std::optional<std::array<double, 3>> loadAverages;
    // The first tick query answers the base; each later one adds the next step, in a cycle.
    std::vector<std::uint32_t> tickBase;
    std::vector<std::vector<std::uint32_t>> tickSteps;
    // One sample per second, in a cycle.
    std::vector<VmStatistics> vmSamples;
    std::optional<double> recordedAt;
    std::map<std::string, FileEntry, std::less<>> files;
    std::map<std::int32_t, Process> processes;
    std::int32_t ownPid = 0;
    std::vector<std::string> loadedImages;
    std::vector<std::string> unlinkedImages;
    bool forkAllowed = false;
    bool processListing = false;
    bool kernelTaskAvailable = false;
    std::optional<SignatureVerdict> genuineSignature;
    std::optional<SignatureVerdict> alteredSignature;
    std::map<std::string, std::string, std::less<>> packages;
    std::int32_t largestPid = 99999;
    std::optional<std::int64_t> taskCount;

    // The host traces (trace_table.hpp): each absent where the recording had none to give (a
    // phone, an older recording).
    std::optional<KernelIntegrity> kernelIntegrity;
    std::optional<std::vector<ListeningSocket>> listeningSockets;
    std::optional<std::vector<Account>> accounts;
    std::optional<std::vector<SetIdProgram>> setIdPrograms;
    std::optional<std::vector<PersistenceEntry>> persistence;
    std::optional<std::vector<BootSetting>> bootSettings;
    std::optional<std::vector<TrustedCertificate>> trustedCertificates;
    std::vector<std::string> preloadedLibraries;
    std::optional<std::vector<LoaderFolder>> loaderFolders;
    std::optional<PackagedCodeIntegrity> packagedCode;
    std::optional<AccessConfiguration> access;
    std::optional<std::vector<DeviceFolderStray>> deviceFolderStrays;
    std::optional<std::vector<RawSocket>> rawSockets;
    std::optional<std::vector<Mount>> mounts;
    std::optional<std::vector<PacketSocket>> packetSockets;
    std::optional<std::vector<NetworkInterface>> interfaces;
    std::optional<std::vector<ConnectedSocket>> connections;
    std::vector<HiddenSocket> socketsInOneView;
    std::vector<RestlessProgram> restlessPrograms;
    std::vector<std::string> accountsOnlyInShadow;
    std::vector<GroupMember> membersOnlyInGroups;
    // The socket numbers each process holds, of every trace of sockets, as their holders say.
    std::unordered_map<std::int32_t, std::vector<std::uint64_t>> socketsByPid;
};

}  // namespace tarnwick
