/*
 * Hands literal samples of kernel text tables to the running-code parsers and compares the records
 * that come back. Covered are executable mappings, mounts, packet sockets, interface flags and
 * connected sockets with the links that name them. Samples mix good rows with broken or irrelevant
 * ones, so the tests pin what is left out as well as how fields are decoded. Each test is
 * independent and touches no live system file.
 */
#include "platform/linux/processes/running_code_parsers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick::linux_text {
namespace {

// Flattens each record into one string, so that a whole result can be compared at once and a
// mismatch prints readable text. Device numbers come out in decimal: fd:01 in the maps text
// becomes 253:1.
std::vector<std::string> described(const std::vector<MappedFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.range + " " + f.path + (f.deleted ? " deleted " : " ") +
                      std::to_string(f.major) + ":" + std::to_string(f.minor) + " " +
                      std::to_string(f.inode));
    return out;
}

TEST(RunningCodeParsers, ExecutableMappingsOnceEachWithWhatTheKernelSaysOfThem) {
    // The device column is hexadecimal, so 00:1a must come back as 0:26. A path runs to the end of
    // the line, blanks included, except for the "(deleted)" mark, which becomes a flag.
    const char* maps =
        "55d0c000-55d0e000 r--p 00000000 fd:01 1311 /usr/bin/su\n"
        "55d0e000-55d13000 r-xp 00002000 fd:01 1311 /usr/bin/su\n"
        // Read-only and writable mappings of a library are no code.
        "7f10a000-7f10b000 r--p 00000000 fd:01 2222 "
        "/usr/lib/x86_64-linux-gnu/security/pam_unix.so\n"
        "7f10b000-7f10f000 r-xp 00001000 fd:01 2222 "
        "/usr/lib/x86_64-linux-gnu/security/pam_unix.so\n"
        "7f20b000-7f20f000 r-xp 00001000 00:1a 77 /dev/shm/lib x.so\n"
        "7f30b000-7f30f000 r-xp 00001000 00:01 1025 /memfd:payload (deleted)\n"
        "7f40b000-7f40f000 r-xp 00001000 fd:01 3333 /tmp/libgone.so (deleted)\n"
        // The same path mapped twice is one file; anonymous code and the kernel's pages are none.
        "7f50b000-7f50f000 r-xp 00009000 fd:01 2222 "
        "/usr/lib/x86_64-linux-gnu/security/pam_unix.so\n"
        "7f60b000-7f60f000 rwxp 00000000 00:00 0 \n"
        "7ffd1000-7ffd3000 r-xp 00000000 00:00 0                          [vdso]\n"
        "7f70b000-7f70f000 r-xp 00001000 zz:01 3333 /bad/device\n"
        "7f80b000-7f80f000 r-xp truncated\n";
    // Results follow the order of the text, and a file mapped twice keeps its first executable
    // range: pam_unix.so shows 7f10b000, not 7f50b000. The rows with device zz:01 and without an
    // offset yield nothing, yet do not spoil the rest.
    EXPECT_EQ(described(executableMappings(maps)),
              (std::vector<std::string>{
                  "55d0e000-55d13000 /usr/bin/su 253:1 1311",
                  "7f10b000-7f10f000 /usr/lib/x86_64-linux-gnu/security/pam_unix.so 253:1 2222",
                  "7f20b000-7f20f000 /dev/shm/lib x.so 0:26 77",
                  "7f30b000-7f30f000 /memfd:payload deleted 0:1 1025",
                  "7f40b000-7f40f000 /tmp/libgone.so deleted 253:1 3333"}));
}

TEST(RunningCodeParsers, MountsWithTheKernelsEscapesUndone) {
    // A varying number of optional fields stands before the lone "-", so the type and source can
    // be found only by looking for that separator. Escapes are octal: \040 is a blank and \134 a
    // backslash.
    const char* mountinfo =
        "22 1 253:1 / / ro,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
        // No optional field at all, and a blank in the path.
        "98 23 0:55 / /proc/4242 rw,relatime - tmpfs none rw\n"
        "99 22 0:56 /hidden /mnt/with\\040blank rw master:3 shared:9 - tmpfs a\\134b rw\n"
        "100 22 0:57 / /no/separator rw tmpfs x rw\n"
        "101 22\n";
    const auto found = mounts(mountinfo);
    // Six rows give four records, as the one without a separator and the one cut after two fields
    // are dropped. Rows 98 and 99 are therefore found[2] and found[3].
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[2].mountPoint, "/proc/4242");
    EXPECT_EQ(found[2].fileSystem, "tmpfs");
    EXPECT_EQ(found[2].source, "none");
    EXPECT_EQ(found[3].mountPoint, "/mnt/with blank");
    EXPECT_EQ(found[3].source, "a\\b");
    // What a bind mount shows, the device and the mount's own read-only flag.
    EXPECT_EQ(found[3].root, "/hidden");
    EXPECT_EQ(found[3].device, "0:56");
    EXPECT_EQ(found[2].root, "/");
    // The first row says ro before the separator and rw after it, so the flag has to come from the
    // mount's options and not from those of the file system.
    EXPECT_TRUE(found[0].readOnly);
    EXPECT_FALSE(found[1].readOnly);
}

TEST(RunningCodeParsers, PacketSocketsOfTheKernelTable) {
    // Proto is hexadecimal without a prefix, while Iface, User and Inode are decimal. The last
    // row's protocol zz is no number, so two sockets remain of three.
    const char* packet =
        "sk               RefCnt Type Proto  Iface R Rmem   User   Inode\n"
        "ffff8f0d86a4c800 3      3    0003   0     1 0      0      81234\n"
        "ffff8f0d86a4d000 3      2    88b5   1     1 0      1000   81235\n"
        "ffff8f0d86a4d800 3      2    zz     1     1 0      1000   81236\n";
    const auto sockets = packetSockets(packet);
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[0].protocol, 3u);
    EXPECT_EQ(sockets[0].interfaceIndex, 0);
    EXPECT_EQ(sockets[0].inode, 81234u);
    EXPECT_EQ(sockets[1].protocol, 0x88b5u);
    EXPECT_EQ(sockets[1].interfaceIndex, 1);
    EXPECT_EQ(sockets[1].user, 1000u);
}

TEST(RunningCodeParsers, InterfaceFlags) {
    EXPECT_EQ(interfaceFlags("0x1103\n"), 0x1103u);
    // 0x1103 and 0x1003 differ only in bit 0x100, the promiscuous flag.
    EXPECT_EQ(interfaceFlags("0x1003").value() & kPromiscuousFlag, 0u);
    EXPECT_EQ(interfaceFlags("0x1103").value() & kPromiscuousFlag, kPromiscuousFlag);
    // The 0x prefix is required, and at least one valid hexadecimal digit must follow it.
    EXPECT_FALSE(interfaceFlags("1103"));
    EXPECT_FALSE(interfaceFlags("0x"));
    EXPECT_FALSE(interfaceFlags("0xZZ"));
}

TEST(RunningCodeParsers, ConnectedSocketsAndTheStreamLinksThatNameThem) {
    const char* tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 00000000:7A69 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0    "
        "    0 4242 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:9CBB 0100007F:115C 01 00000000:00000000 00:00000000 00000000     0    "
        "    0 4243 1 0000000000000000 20 4 30 10 -1\n"
        // A closed connection waiting out its time: inode 0, no process holds it.
        "   2: 0100007F:9CBC 0100007F:115C 06 00000000:00000000 03:00000F2A 00000000     0    "
        "    0 0 3 0000000000000000\n";
    const auto tcpSockets = connectedSockets(tcp, "TCP");
    // Only the middle row survives: the first listens and has an all-zero remote address, the last
    // has inode 0.
    ASSERT_EQ(tcpSockets.size(), 1u);
    EXPECT_EQ(tcpSockets[0].local, "127.0.0.1:40123");
    EXPECT_EQ(tcpSockets[0].remote, "127.0.0.1:4444");
    EXPECT_EQ(tcpSockets[0].inode, 4243u);
    // A bound UDP socket with no peer has nobody to talk to.
    const char* udp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n"
        "  1: 00000000:0044 00000000:0000 07 00000000:00000000 00:00000000 00000000     0    "
        "    0 5151 2 0000000000000000 0\n"
        "  2: 0100007F:0044 0200007F:0035 01 00000000:00000000 00:00000000 00000000     0    "
        "    0 5152 2 0000000000000000 0\n";
    const auto udpSockets = connectedSockets(udp, "UDP");
    ASSERT_EQ(udpSockets.size(), 1u);
    EXPECT_EQ(udpSockets[0].remote, "127.0.0.2:53");

    // The number in the link's text is the inode of the socket tables, which is how a process's
    // descriptor is matched to a connection: 4243 is the TCP row above.
    EXPECT_EQ(socketInode("socket:[4243]"), 4243u);
    EXPECT_FALSE(socketInode("pipe:[4243]"));
    EXPECT_FALSE(socketInode("/dev/pts/0"));
    // One stray character after the digits voids the whole link; the leading 42 is not taken.
    EXPECT_FALSE(socketInode("socket:[42x]"));
}

}  // namespace
}  // namespace tarnwick::linux_text
