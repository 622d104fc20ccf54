// The host's sockets in both of the kernel's accounts, /proc/net's tables and the netlink socket
// dump, compared: a socket only one shows is what an intruder's move to hide it leaves.

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/network/socket_views.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace {

// No host holds this many TCP and UDP sockets; a dump past it is not compared.
constexpr std::size_t kMostDumpedSockets = 4u << 20;

struct DumpedProtocol {
    std::uint8_t family;
    std::uint8_t protocol;
    const char* table;
};
constexpr DumpedProtocol kDumped[] = {{AF_INET, IPPROTO_TCP, "tcp"},
                                      {AF_INET6, IPPROTO_TCP, "tcp6"},
                                      {AF_INET, IPPROTO_UDP, "udp"},
                                      {AF_INET6, IPPROTO_UDP, "udp6"}};

// One dump of a family's and protocol's sockets through NETLINK_SOCK_DIAG, by the kernel's own
// calls: true when it ended whole. The kernel answers a dump at once, so the socket never waits.
bool dumpProtocol(int fd, const DumpedProtocol& which, std::uint32_t sequence,
                  std::vector<linux_text::ViewedSocket>& found) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = which.family;
    message.request.sdiag_protocol = which.protocol;
    message.request.idiag_states = ~0u;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (direct::sendto(fd, &message, sizeof message, reinterpret_cast<const sockaddr*>(&kernel),
                       sizeof kernel) != static_cast<ssize_t>(sizeof message))
        return false;
    std::array<char, 32768> buffer{};
    for (;;) {
        const ssize_t n = direct::recv(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const auto part = linux_text::addDumpedSockets({buffer.data(), static_cast<std::size_t>(n)},
                                                       which.table, found);
        if (part != linux_text::DumpPart::More) return part == linux_text::DumpPart::Done;
        if (found.size() > kMostDumpedSockets) return false;
    }
}

}  // namespace

linux_text::SocketView kernelSocketDump() {
    linux_text::SocketView view;
    const int fd =
        direct::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        view.problem =
            std::string("cannot open a NETLINK_SOCK_DIAG socket: ") + std::strerror(errno);
        return view;
    }
    std::uint32_t sequence = 0;
    for (const auto& which : kDumped) {
        std::vector<linux_text::ViewedSocket> found;
        // A protocol the kernel cannot dump (no udp_diag, no IPv6) is left out of the comparison.
        if (!dumpProtocol(fd, which, ++sequence, found)) continue;
        view.protocols.insert(which.table);
        view.sockets.insert(view.sockets.end(), found.begin(), found.end());
    }
    direct::close(fd);
    return view;
}

linux_text::SocketView LinuxDevice::tabledSockets() {
    linux_text::SocketView view;
    for (const auto& which : kDumped) {
        const auto text = procText(std::string("net/") + which.table);
        if (!text) continue;
        view.protocols.insert(which.table);
        for (auto& socket : linux_text::tableSockets(*text, which.table))
            view.sockets.push_back(std::move(socket));
    }
    return view;
}

std::vector<HiddenSocket> LinuxDevice::socketsInOneView() {
    // The dump is of Tarnwick's own network namespace, as /proc/net is; tables planted below
    // another /proc (the tests') have no dump to be held against.
    if (host_.roots().proc != "/proc") return {};
    const auto tables = tabledSockets();
    const auto dump = kernelSocketDump();
    // Every kernel Tarnwick runs on dumps TCP sockets (inet_diag, loaded on demand): one that
    // does not, where /proc/net/tcp reads, leaves the two accounts uncompared, which is named.
    if (tables.protocols.contains("tcp") && !dump.protocols.contains("tcp")) {
        HiddenSocket uncompared{"tcp", 0, 0, false, {}, dump.problem};
        if (uncompared.notExamined.empty())
            uncompared.notExamined = "the kernel's socket dump of TCP did not end whole";
        return {uncompared};
    }
    const auto differ = linux_text::socketsInOneView(tables, dump, tables, dump);
    if (differ.empty()) return {};
    // Sockets open and close between the two readings: only what differs in a second reading of
    // both as well is hidden.
    auto hidden = linux_text::socketsInOneView(tables, dump, tabledSockets(), kernelSocketDump());
    if (hidden.empty()) return hidden;
    const auto pids = processIds();
    for (const std::int32_t pid : pids ? *pids : std::vector<std::int32_t>{}) {
        for (const std::uint64_t inode : socketsOfProcess(pid)) {
            for (auto& socket : hidden) {
                if (socket.inode == inode) socket.holders.push_back(pid);
            }
        }
    }
    return hidden;
}

}  // namespace tarnwick
