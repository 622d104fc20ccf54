/*
 * Checks the two ways of listing the host's sockets, the text of /proc/net tables and netlink
 * socket dumps, and the comparison between them. Both parsers yield ViewedSocket values, which a
 * SocketView groups with the protocols that were read, and the comparison takes four such views in
 * the order tables, dump, tables, dump. The first tests feed hand-made text and bytes, while the
 * last one opens a real socket and needs /proc and netlink.
 */
#include "platform/linux/network/socket_views.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/linux/linux_device.hpp"

namespace tarnwick::linux_text {
namespace {

TEST(SocketViews, TableSocketsWithTheirNumbers) {
    const char* tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:7A69 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
        "0 81234 1 0000000000000000 100 0 0 10 0\n"
        // TIME_WAIT: no number.
        "   1: 0100007F:C350 0100007F:7A69 06 00000000:00000000 03:00000000 00000000     0        "
        "0 0 3 0000000000000000\n"
        "   2: broken\n";
    // Only row 0 survives: its port is hexadecimal, 7A69 being 31337, while its inode 81234 is
    // decimal. Row 1 has inode 0 and row 2 lacks the columns.
    const auto sockets = tableSockets(tcp, "tcp");
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].port, 31337);
    EXPECT_EQ(sockets[0].inode, 81234u);
    EXPECT_EQ(sockets[0].protocol, "tcp");
}

// Builds one netlink message as the kernel lays it out, a header followed by the socket's
// description, so that records can be joined with + into a longer answer.
std::string record(std::uint16_t type, std::uint16_t port, std::uint32_t inode) {
    // The buffer is padded to netlink's alignment because a reader steps to the next header by the
    // aligned length, whereas nlmsg_len counts the bytes without padding.
    std::string bytes(NLMSG_ALIGN(sizeof(nlmsghdr) + sizeof(inet_diag_msg)), '\0');
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(sizeof(nlmsghdr) + sizeof(inet_diag_msg));
    header.nlmsg_type = type;
    inet_diag_msg message{};
    // The diag structure carries ports in network byte order, so the parser has to swap them back.
    message.id.idiag_sport = htons(port);
    message.idiag_inode = inode;
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, &message, sizeof message);
    return bytes;
}

TEST(SocketViews, DumpAnswersRecordByRecordToTheirEnd) {
    std::vector<ViewedSocket> found;
    // The middle record has inode 0 and is passed over, which leaves two sockets. With no closing
    // record in the answer, the result is More: the caller has to read on.
    const std::string answer = record(20, 22, 700) + record(20, 53, 0) + record(20, 31337, 701);
    EXPECT_EQ(addDumpedSockets(answer, "tcp", found), DumpPart::More);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].port, 31337);
    EXPECT_EQ(found[1].inode, 701u);
    std::string done(sizeof(nlmsghdr), '\0');
    nlmsghdr end{};
    end.nlmsg_len = sizeof end;
    end.nlmsg_type = NLMSG_DONE;
    std::memcpy(done.data(), &end, sizeof end);
    EXPECT_EQ(addDumpedSockets(done, "tcp", found), DumpPart::Done);
    // A length past the answer, or an error record, ends the dump as failed.
    std::string lying = record(20, 1, 1);
    // On a little-endian host this is the low byte of nlmsg_len: it turns 88 into 127, more than
    // the 88 bytes present.
    lying[0] = '\x7f';
    EXPECT_EQ(addDumpedSockets(lying, "tcp", found), DumpPart::Failed);
    EXPECT_EQ(addDumpedSockets(record(NLMSG_ERROR, 0, 0), "tcp", found), DumpPart::Failed);
}

TEST(SocketViews, OnlyWhatBothReadingsOfOneViewShowAndNeitherOfTheOther) {
    const SocketView tables1{{{"tcp", 22, 1}, {"tcp", 80, 2}, {"udp", 53, 9}}, {"tcp", "udp"}, ""};
    const SocketView dump1{{{"tcp", 22, 1}, {"tcp", 31337, 3}, {"tcp", 8080, 4}}, {"tcp"}, ""};
    // Socket 4 opened between the first dump and the second tables: listed then.
    const SocketView tables2{
        {{"tcp", 22, 1}, {"tcp", 80, 2}, {"tcp", 8080, 4}}, {"tcp", "udp"}, ""};
    const SocketView dump2{{{"tcp", 22, 1}, {"tcp", 31337, 3}, {"tcp", 80, 2}}, {"tcp"}, ""};
    // Socket 1 is in all four views. Socket 3 is in both dumps and in neither table reading, so it
    // alone is reported.
    const auto hidden = socketsInOneView(tables1, dump1, tables2, dump2);
    // Socket 2 is in the second dump: a race, not hidden. UDP was not dumped: not compared.
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].port, 31337);
    EXPECT_EQ(hidden[0].inode, 3u);
    EXPECT_FALSE(hidden[0].inTables);
    // Swapping the roles of the same views reports socket 3 again, now with inTables true: the
    // flag follows the argument's position.
    const auto other = socketsInOneView(dump1, tables1, dump2, tables2);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_TRUE(other[0].inTables);
}

// The live kernel's two accounts of a socket this test opens agree.
TEST(SocketViews, TheLiveKernelShowsATestsSocketInBoth) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The port stays 0, so the kernel picks a free one and the test cannot clash with a running
    // service.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    struct ::stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    EXPECT_TRUE(LinuxDevice().socketsInOneView().empty());
    const auto shows = [&](const std::vector<ViewedSocket>& sockets) {
        return std::any_of(sockets.begin(), sockets.end(), [&](const ViewedSocket& s) {
            // The inode that fstat gives for a socket is the number both accounts list, so it
            // identifies this socket without knowing its port.
            return s.inode == status.st_ino && s.protocol == "tcp";
        });
    };
    std::string table;
    // The table holds no NUL, so using that as the delimiter reads the whole file in one call.
    ASSERT_TRUE(std::getline(std::ifstream("/proc/net/tcp"), table, '\0'));
    EXPECT_TRUE(shows(tableSockets(table, "tcp")));
    const auto dump = kernelSocketDump();
    // Without this, a dump that could not cover TCP would look like one that lacks the socket.
    ASSERT_TRUE(dump.protocols.contains("tcp"));
    EXPECT_TRUE(shows(dump.sockets));
    ::close(fd);
}

}  // namespace
}  // namespace tarnwick::linux_text
