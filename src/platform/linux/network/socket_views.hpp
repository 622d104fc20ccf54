#pragma once

// The kernel's two accounts of its TCP and UDP sockets: the tables of /proc/net (what netstat
// reads) and the socket dump of NETLINK_SOCK_DIAG (what ss reads). A kernel rootkit that filters
// one (the classic hook is on the tables' show functions) rarely filters the other; a socket
// that one shows and the other does not, read twice to let sockets open and close, is hidden.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick::linux_text {

// One socket as a view shows it; protocol names its table ("tcp", "tcp6", "udp", "udp6").
struct ViewedSocket {
    std::string protocol;
    std::uint16_t port = 0;
    std::uint64_t inode = 0;
};

// What one reading of a view gives: its sockets and the protocols it read whole.
struct SocketView {
    std::vector<ViewedSocket> sockets;
    std::set<std::string> protocols;
    // Why the view could not be read at all ("cannot open a NETLINK_SOCK_DIAG socket: ...").
    std::string problem;
};

// The sockets of one /proc/net table that have a number (sockets in TIME_WAIT and requests not
// yet accepted have none, in either view).
std::vector<ViewedSocket> tableSockets(std::string_view table, std::string_view protocol);

// How a netlink answer ends: more records follow, the dump is done, or it failed.
enum class DumpPart { More, Done, Failed };
// The sockets of one answer of a socket dump (inet_diag_msg records), added to found.
DumpPart addDumpedSockets(std::string_view answer, std::string_view protocol,
                          std::vector<ViewedSocket>& found);

// The sockets one view shows in both readings and the other in neither, among the protocols
// every reading read whole.
std::vector<HiddenSocket> socketsInOneView(const SocketView& firstTables,
                                           const SocketView& firstDump,
                                           const SocketView& secondTables,
                                           const SocketView& secondDump);

}  // namespace tarnwick::linux_text

namespace tarnwick {

// The live kernel's socket dump of Tarnwick's own network namespace, by the kernel's own calls
// (linux_socket_views.cpp): the TCP and UDP sockets of each protocol it could dump whole.
linux_text::SocketView kernelSocketDump();

}  // namespace tarnwick
