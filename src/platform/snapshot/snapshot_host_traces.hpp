#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace snapshot_reading {
class Reader;
}

// The intrusion traces a snapshot records beside its processes (docs/snapshot-format.md): each
// absent where the recording had none to give (a phone, an older recording).
struct HostTraces {
    std::optional<std::vector<ListeningSocket>> listeningSockets;
    // The socket numbers each process holds, indexed once as the file is read.
    std::unordered_map<std::int32_t, std::vector<std::uint64_t>> socketsByPid;
    std::optional<std::vector<SetIdProgram>> setIdPrograms;
    std::optional<std::vector<PersistenceEntry>> persistence;
    std::optional<std::vector<DeviceFolderStray>> deviceFolderStrays;

    // The socket numbers a process holds.
    std::vector<std::uint64_t> socketsOf(std::int32_t pid) const;
};

HostTraces readHostTraces(const snapshot_reading::Reader& root);
ProcessTraces readProcessTraces(const snapshot_reading::Reader& r);
Value processTracesValue(const ProcessTraces& traces);
// Records the device's traces into the snapshot, and the packages of the files the checks ask
// about (set-id programs, start-up files and their programs, PAM modules) into its "packages".
void recordHostTraces(Device& device, const std::vector<std::int32_t>& pids, Value& snapshot);

}  // namespace tarnwick
