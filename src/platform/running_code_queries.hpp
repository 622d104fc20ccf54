#pragma once

// The running-code questions of the current device (running_code.hpp): what processes map as
// code, the programs their names name, their standard streams, the mounts, packet sockets,
// interfaces and connections. A phone answers none of them.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

std::optional<std::vector<Provenance>> mappedCodeOfPid(std::int32_t pid);
std::vector<NamedProgram> namedProgramsOfPid(std::int32_t pid);
std::optional<StreamSockets> streamSocketsOfPid(std::int32_t pid);
Answer<std::vector<Mount>> mounts();
Answer<std::vector<PacketSocket>> packetSockets();
Answer<std::vector<NetworkInterface>> networkInterfaces();
Answer<std::vector<ConnectedSocket>> connectedSockets();

}  // namespace tarnwick
