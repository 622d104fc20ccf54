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

// The code and sockets a snapshot records (docs/snapshot-format.md): the mount table, the packet
// sockets with the processes holding them, the interfaces, the connected sockets and those only
// one of the kernel's accounts shows. Each is
// absent where the recording had none to give (a phone, an older recording).
struct RunningCodeTraces {
    std::optional<std::vector<Mount>> mounts;
    std::optional<std::vector<PacketSocket>> packetSockets;
    // The packet socket numbers each process holds, indexed once as the file is read.
    std::unordered_map<std::int32_t, std::vector<std::uint64_t>> packetSocketsByPid;
    std::optional<std::vector<NetworkInterface>> interfaces;
    std::optional<std::vector<ConnectedSocket>> connections;
    std::vector<HiddenSocket> socketsInOneView;
    std::vector<RestlessProgram> restlessPrograms;

    // The packet sockets a process holds.
    std::vector<std::uint64_t> socketsOf(std::int32_t pid) const;
};

RunningCodeTraces readRunningCodeTraces(const snapshot_reading::Reader& root);
void recordRunningCodeTraces(Device& device, const std::vector<std::int32_t>& pids,
                             Value& snapshot);

// A process's own entries: the code it maps, the packaged programs its names name, the sockets
// behind its standard streams.
struct ProcessCode {
    std::optional<std::vector<Provenance>> mappedCode;
    std::vector<NamedProgram> namedPrograms;
    std::optional<StreamSockets> streams;
};
ProcessCode readProcessCode(const snapshot_reading::Reader& process);
void recordProcessCode(Device& device, std::int32_t pid, Value& process);

}  // namespace tarnwick
