/*
 * Each function asks currentDevice() anew on every call and hands its reply back unchanged, so
 * nothing is cached or checked here.
 */
#include "platform/running_code_queries.hpp"

namespace tarnwick {

std::optional<std::vector<Provenance>> mappedCodeOfPid(std::int32_t pid) {
    return currentDevice().mappedCode(pid);
}

// The plain vector, unlike the optional results beside it, has no separate state for "could not
// tell": an empty list is all a caller sees.
std::vector<NamedProgram> namedProgramsOfPid(std::int32_t pid) {
    return currentDevice().namedPrograms(pid);
}

std::optional<StreamSockets> streamSocketsOfPid(std::int32_t pid) {
    return currentDevice().streamSockets(pid);
}

Answer<std::vector<Mount>> mounts() {
    return currentDevice().mounts();
}

Answer<std::vector<PacketSocket>> packetSockets() {
    return currentDevice().packetSockets();
}

Answer<std::vector<NetworkInterface>> networkInterfaces() {
    return currentDevice().networkInterfaces();
}

Answer<std::vector<ConnectedSocket>> connectedSockets() {
    return currentDevice().connectedSockets();
}

}  // namespace tarnwick
