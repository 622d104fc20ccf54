#pragma once

// The live host's sockets of every family and its interfaces, each trace collected by one
// function over the host's context.

#include <vector>

#include "platform/device.hpp"
#include "platform/linux/host_context.hpp"

namespace tarnwick {
// /proc/net/tcp, tcp6, udp and udp6: the sockets waiting for connections or datagrams.
Answer<std::vector<ListeningSocket>> collectListeningSockets(HostContext& host);
// The same tables: the sockets connected to a peer.
Answer<std::vector<ConnectedSocket>> collectConnectedSockets(HostContext& host);
// /proc/net/packet.
Answer<std::vector<PacketSocket>> collectPacketSockets(HostContext& host);
// /sys/class/net: each interface, whether promiscuous, and whether a bridge or bond holds it.
Answer<std::vector<NetworkInterface>> collectNetworkInterfaces(HostContext& host);
// /proc/net/raw and raw6.
Answer<std::vector<RawSocket>> collectRawSockets(HostContext& host);

}  // namespace tarnwick
