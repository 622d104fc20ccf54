/*
 * Passes each running-code question to the device that currentDevice() returns at that moment and
 * keeps nothing between calls. An empty optional from the device reaches the caller unchanged;
 * namedProgramsOfPid can only return a list, so there an empty one must serve.
 */
#include "platform/running_code_queries.hpp"

namespace tarnwick {

std::optional<std::vector<Provenance>> mappedCodeOfPid(std::int32_t pid) {
    return currentDevice().mappedCode(pid);
}

std::vector<NamedProgram> namedProgramsOfPid(std::int32_t pid) {
    return currentDevice().namedPrograms(pid);
}

std::optional<StreamSockets> streamSocketsOfPid(std::int32_t pid) {
    return currentDevice().streamSockets(pid);
}

std::optional<std::vector<Mount>> mounts() {
    return currentDevice().mounts();
}

std::optional<std::vector<PacketSocket>> packetSockets() {
    return currentDevice().packetSockets();
}

std::optional<std::vector<NetworkInterface>> networkInterfaces() {
    return currentDevice().networkInterfaces();
}

std::optional<std::vector<ConnectedSocket>> connectedSockets() {
    return currentDevice().connectedSockets();
}

}  // namespace tarnwick
