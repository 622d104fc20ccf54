/*
 * Turns the text of /proc/net's tables and the binary answers of a netlink socket dump into the
 * same records, then compares the two by inode. Both parsers leave out sockets whose inode is
 * zero, since the comparison would have no key for them. The dump parser takes one received buffer
 * at a time and tells its caller whether to receive again. The comparison needs two readings of
 * each view, and it considers a protocol only if all four readings list it.
 */
#include "platform/linux/network/socket_views.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// The port follows the last colon in hexadecimal: "0100007F:0016" gives 1 * 16 + 6 = 22. At most
// four digits are accepted, so the value fits in 16 bits.
std::optional<std::uint16_t> hexPort(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::uint32_t port = 0;
    const std::string_view digits = address.substr(colon + 1);
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    for (const char c : digits) {
        const int value = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (value < 0) return std::nullopt;
        port = port * 16 + static_cast<std::uint32_t>(value);
    }
    return static_cast<std::uint16_t>(port);
}

// Rounds up to the next multiple of NLMSG_ALIGNTO, which is 4: 77 becomes 80, and 80 stays 80.
constexpr std::size_t aligned(std::size_t length) {
    return (length + NLMSG_ALIGNTO - 1) & ~static_cast<std::size_t>(NLMSG_ALIGNTO - 1);
}

// Each socket by its number, with the protocols that both views of one reading read whole.
std::map<std::uint64_t, const ViewedSocket*> byInode(const SocketView& view,
                                                     const std::set<std::string>& compared) {
    // The map points into view.sockets, so the view must outlive it unchanged. If an inode
    // repeats, emplace keeps the first socket.
    std::map<std::uint64_t, const ViewedSocket*> sockets;
    for (const auto& socket : view.sockets) {
        if (compared.contains(socket.protocol)) sockets.emplace(socket.inode, &socket);
    }
    return sockets;
}

}  // namespace

std::vector<ViewedSocket> tableSockets(std::string_view table, std::string_view protocol) {
    std::vector<ViewedSocket> sockets;
    eachLine(table, [&](std::string_view line) {
        // sl local remote st tx:rx tr:when retransmits uid timeout inode ...; the first line
        // names the columns.
        const auto f = fields(line);
        if (f.size() < 10) return;
        const auto port = hexPort(f[1]);
        const auto inode = number<std::uint64_t>(f[9]);
        // The row of column names ends here too: its local address column holds no colon, so it
        // has no port.
        if (!port || !inode || *inode == 0) return;
        sockets.push_back({std::string(protocol), *port, *inode});
    });
    return sockets;
}

DumpPart addDumpedSockets(std::string_view answer, std::string_view protocol,
                          std::vector<ViewedSocket>& found) {
    while (answer.size() >= sizeof(nlmsghdr)) {
        nlmsghdr header{};
        std::memcpy(&header, answer.data(), sizeof header);
        // A length below the header's size could leave the loop without progress, and one past the
        // buffer would read beyond it. Sockets already added stay in found, so the caller must
        // discard them on failure.
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > answer.size())
            return DumpPart::Failed;
        if (header.nlmsg_type == NLMSG_DONE) return DumpPart::Done;
        if (header.nlmsg_type == NLMSG_ERROR) return DumpPart::Failed;
        if (header.nlmsg_len >= sizeof header + sizeof(inet_diag_msg)) {
            inet_diag_msg record{};
            std::memcpy(&record, answer.data() + sizeof header, sizeof record);
            if (record.idiag_inode != 0) {
                // The port arrives in network byte order. On a little-endian host port 22 reads as
                // 0x1600, and swapping the bytes gives 0x0016.
                const auto port = static_cast<std::uint16_t>((record.id.idiag_sport & 0xff) << 8 |
                                                             (record.id.idiag_sport >> 8));
                found.push_back({std::string(protocol), port, record.idiag_inode});
            }
        }
        // The last message may come without its padding, so the step is capped at what remains.
        answer.remove_prefix(std::min(aligned(header.nlmsg_len), answer.size()));
    }
    return DumpPart::More;
}

std::vector<HiddenSocket> socketsInOneView(const SocketView& firstTables,
                                           const SocketView& firstDump,
                                           const SocketView& secondTables,
                                           const SocketView& secondDump) {
    std::set<std::string> compared;
    for (const auto& protocol : firstTables.protocols) {
        if (firstDump.protocols.contains(protocol) && secondTables.protocols.contains(protocol) &&
            secondDump.protocols.contains(protocol))
            compared.insert(protocol);
    }
    const auto tables1 = byInode(firstTables, compared), tables2 = byInode(secondTables, compared);
    const auto dump1 = byInode(firstDump, compared), dump2 = byInode(secondDump, compared);
    std::vector<HiddenSocket> hidden;
    const auto add = [&](const auto& shown, const auto& shownAgain, const auto& other,
                         const auto& otherAgain, bool inTables) {
        for (const auto& [inode, socket] : shown) {
            // A socket opened or closed between readings fails one of these tests.
            if (shownAgain.contains(inode) && !other.contains(inode) && !otherAgain.contains(inode))
                hidden.push_back({socket->protocol, socket->port, inode, inTables, {}, {}});
        }
    };
    add(dump1, dump2, tables1, tables2, false);
    add(tables1, tables2, dump1, dump2, true);
    return hidden;
}

}  // namespace tarnwick::linux_text
