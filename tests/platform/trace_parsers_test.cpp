/*
 * Checks the parsers that turn /proc tables, account files and start-up scripts into sockets,
 * accounts and commands. They work on text alone and pass over lines they cannot read, so one
 * damaged line does not lose the rest. The command parsers return whole command lines, and a
 * separate step then picks out the programs that such a line starts.
 */
#include "platform/linux/startup/trace_parsers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::linux_text {
namespace {

using namespace std::string_literals;

// Flattens each socket to "protocol address port inode", so that one comparison covers all four
// fields and the order.
std::vector<std::string> described(const std::vector<ListeningSocket>& sockets) {
    std::vector<std::string> out;
    for (const auto& s : sockets)
        out.push_back(s.protocol + " " + s.address + " " + std::to_string(s.port) + " " +
                      std::to_string(s.inode));
    return out;
}

// A TCP row counts when its state is 0A, which is LISTEN. Row 2 is an established connection, and
// row 3 breaks off before its inode.
TEST(TraceParsers, ListeningSocketsOfTheKernelTables) {
    const char* tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 00000000:7A69 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0    "
        "    0 4242 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:0CEA 00000000:0000 0A 00000000:00000000 00:00000000 00000000   106    "
        "    0 4243 1 0000000000000000 100 0 0 10 0\n"
        // An established connection waits for nobody.
        "   2: 0100007F:7A69 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0    "
        "    0 4244 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 00000000:7A69 00000000:0000 0A truncated\n";
    // The kernel prints an IPv4 address as one 32-bit word in host order, so on a little-endian
    // host 0100007F reads backwards as 127.0.0.1. The port is plain hexadecimal: 0CEA is 3306.
    EXPECT_EQ(described(listeningSockets(tcp, "TCP")),
              (std::vector<std::string>{"TCP 0.0.0.0 31337 4242", "TCP 127.0.0.1 3306 4243"}));

    const char* tcp6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:1A0B 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000     0        0 5151 1 0000000000000000 100 0 0 "
        "10 0\n"
        "   1: 00000000000000000000000001000000:0016 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000     0        0 5152 1 0000000000000000 100 0 0 "
        "10 0\n";
    // An IPv6 address is four such words, each reversed by itself: the last word 01000000 becomes
    // 00000001, which gives ::1. Reversing all 16 bytes at once would be wrong.
    EXPECT_EQ(described(listeningSockets(tcp6, "TCP")),
              (std::vector<std::string>{"TCP :: 6667 5151", "TCP ::1 22 5152"}));

    // UDP has no listening state: a socket bound with no peer waits for datagrams.
    const char* udp =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n"
        "  100: 00000000:07D1 00000000:0000 07 00000000:00000000 00:00000000 00000000     0    "
        "    0 6161 2 0000000000000000 0\n"
        "  101: 0100007F:A1B2 0100007F:0035 01 00000000:00000000 00:00000000 00000000     0    "
        "    0 6162 2 0000000000000000 0\n";
    // Row 101 has a remote address and port, so it is a connected socket and is left out.
    EXPECT_EQ(described(listeningSockets(udp, "UDP")),
              (std::vector<std::string>{"UDP 0.0.0.0 2001 6161"}));
    // Fields that are no numbers or addresses of no known length are passed over.
    EXPECT_TRUE(listeningSockets("   0: 0000:7A69 00000000:0000 0A a:b c:d e 0 0 1\n"
                                 "   1: 00000000:ZZZZ 00000000:0000 0A a:b c:d e 0 0 1\n"
                                 "   2: 00000000:7A69 00000000:0000 0A a:b c:d e 0 0 x\n",
                                 "TCP")
                    .empty());

    // This is the form in which links under /proc/<pid>/fd name a socket, and its number matches
    // the inode column of the tables above.
    EXPECT_EQ(socketInode("socket:[4242]"), 4242u);
    // The whole text must fit: another prefix, no digits, trailing letters, a sign or a number too
    // large for 64 bits gives no value rather than a partial one.
    for (const char* other : {"pipe:[4242]", "socket:[]", "socket:[42x]", "socket:[-1]",
                              "/dev/null", "socket:[99999999999999999999999]"})
        EXPECT_FALSE(socketInode(other)) << other;
}

TEST(TraceParsers, AccountsWithTheirPasswordStates) {
    const char* passwd =
        "root:x:0:0:root:/root:/bin/bash\n"
        "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
        "toor:x:0:0::/root:/bin/bash\n"
        "guest::1001:1001::/home/guest:/bin/sh\n"
        "old:$6$salt$hash:1002:1002::/home/old:/bin/sh\n"
        "ghost:x:1003:1003::/home/ghost:/bin/sh\n"
        "+::::::\n"
        "# comment\n"
        "broken:x:-1:0::/:/bin/sh\n"
        "short:x\n";
    // "*" and "!*" match no password, so those accounts are locked. An empty field, as for toor,
    // means that no password is asked. Neither old nor ghost is listed here.
    const char* shadow =
        "root:*:19000:0:99999:7:::\n"
        "daemon:!*:19000::::::\n"
        "toor::19000:0:99999:7:::\n"
        "guest:$y$j9T$abc:19000::::::\n";
    const auto found = accounts(passwd, std::string_view(shadow));
    std::vector<std::string> seen;
    // Indexed by the numeric value of Account::Password, so the order must follow that
    // enumeration.
    const char* states[] = {"set", "empty", "locked", "unknown"};
    for (const auto& a : found)
        seen.push_back(a.name + " " + std::to_string(a.user) + " " +
                       states[static_cast<int>(a.password)]);
    // The passwd field wins over the shadow file when it is not "x"; an "x" whose shadow entry is
    // missing stays unknown.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"root 0 locked", "daemon 1 locked", "toor 0 empty",
                                        "guest 1001 empty", "old 1002 set", "ghost 1003 unknown"}));
    // Without the shadow file (not root), shadowed passwords are unknown, never empty.
    for (const auto& a : accounts(passwd, std::nullopt)) {
        // These two carry their state in passwd itself, guest with an empty field and old with a
        // hash, so they do not depend on the shadow file.
        if (a.name != "guest" && a.name != "old") {
            EXPECT_EQ(a.password, Account::Password::Unknown) << a.name;
        }
    }
}

TEST(TraceParsers, CommandsOfCronTablesUnitsAndScripts) {
    const char* crontab =
        "SHELL=/bin/sh\n"
        "PATH = /usr/local/sbin:/usr/bin\n"
        "# m h dom mon dow user command\n"
        "17 *\t* * *\troot    cd / && run-parts --report /etc/cron.hourly\n"
        "@reboot root /tmp/.x/run >/dev/null 2>&1\n"
        "* * * *\n";
    // The flag says that a user name stands between the schedule and the command, as in
    // /etc/crontab. "@reboot" takes the place of all five time fields, so the user is the second
    // word there. Assignments, with or without blanks around '=', and the row with four fields
    // yield nothing.
    const auto system = cronCommands(crontab, true);
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].line, 4);
    EXPECT_EQ(system[0].command, "cd / && run-parts --report /etc/cron.hourly");
    EXPECT_EQ(system[1].line, 5);
    EXPECT_EQ(system[1].command, "/tmp/.x/run >/dev/null 2>&1");
    // A user's own table has no user field: the command starts right after the five time fields.
    // Reading it with the flag set would take the program's path for a user name.
    const auto user = cronCommands("*/5 * * * * /dev/shm/miner -o pool\n", false);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].command, "/dev/shm/miner -o pool");

    const char* unit =
        "[Unit]\nDescription=Updater\n\n[Service]\n"
        "ExecStartPre=-/bin/mkdir -p /run/x\n"
        "ExecStart=@/var/tmp/.cache/updater \\\n  --daemon\n"
        "# ExecStop=/tmp/commented\n"
        "ExecSearchPath=/tmp\n"
        "ExecReload= \n"
        "Environment=X=/tmp/y\n";
    const auto execs = unitCommands(unit);
    // Only the two Exec lines with a command remain. ExecSearchPath begins with "Exec" but starts
    // nothing, ExecReload is empty, and the ExecStop line is a comment.
    ASSERT_EQ(execs.size(), 2u);
    EXPECT_EQ(execs[0].line, 5);
    // The "-" in front is a systemd prefix that tells it to ignore failure, not part of the path.
    // The "@" of the next command is stripped likewise.
    EXPECT_EQ(execs[0].command, "/bin/mkdir -p /run/x");
    EXPECT_EQ(execs[1].line, 6);
    EXPECT_EQ(execs[1].command, "/var/tmp/.cache/updater  --daemon");
    // systemd skips a comment line between the parts of a continued line.
    const auto socket = unitCommands("[Socket]\nListenStream=/run/a.sock\nExecStopPre=/opt/x\n");
    ASSERT_EQ(socket.size(), 1u);
    EXPECT_EQ(socket[0].command, "/opt/x");
    const auto continued = unitCommands("ExecStart=/bin/true \\\n# note\n/dev/shm/.x/run\n");
    ASSERT_EQ(continued.size(), 1u);
    EXPECT_EQ(continued[0].command, "/bin/true  /dev/shm/.x/run");

    const auto script =
        scriptCommands("#!/bin/sh -e\n# rc.local\n\n/usr/local/bin/fan start &\nexit 0\nexit\n");
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].line, 4);
    EXPECT_EQ(script[0].command, "/usr/local/bin/fan start &");
}

TEST(TraceParsers, ProgramsACommandStarts) {
    // A program is reported only when it is given by an absolute path, so "cd" and "run-parts"
    // yield nothing and "bash /tmp/x.sh" yields just the script. Each command after &&, ||, ; or |
    // is looked at anew: the path after "test -x" is an argument, but the same path after || is a
    // program. Leading assignments are skipped. Wrappers are followed through their options and
    // each other, so "nice -n 19 env -i A=1 /var/tmp/job arg" comes down to /var/tmp/job. "-c"
    // introduces a command for a shell, not for gzip.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/tmp/.x/run >/dev/null 2>&1", {"/tmp/.x/run"}},
        // Redirection targets and arguments are not programs.
        {"/usr/bin/backup > /tmp/backup.log 2>/tmp/err < /etc/input /var/tmp/dir",
         {"/usr/bin/backup"}},
        {"cd / && run-parts --report /etc/cron.hourly", {}},
        {"test -x /usr/sbin/x || /usr/sbin/x; /bin/a | /bin/b",
         {"/usr/sbin/x", "/bin/a", "/bin/b"}},
        {"SERVICE_MODE=1 /usr/lib/e2fsprogs/e2scrub_all_cron",
         {"/usr/lib/e2fsprogs/e2scrub_all_cron"}},
        // Shells, interpreters and wrappers start what they are given.
        {"/bin/sh -c '/dev/shm/.m -o pool'", {"/bin/sh", "/dev/shm/.m"}},
        {"bash /tmp/x.sh", {"/tmp/x.sh"}},
        {"nice -n 19 env -i A=1 /var/tmp/job arg", {"/var/tmp/job"}},
        {"python3 -u /root/.hidden/agent.py", {"/root/.hidden/agent.py"}},
        {"gzip -c /tmp/file", {}},
        {"echo `/tmp/inner`", {"/tmp/inner"}},
        {"", {}},
    };
    for (const auto& [command, programs] : cases)
        EXPECT_EQ(startedPrograms(command), programs) << command;
}

TEST(TraceParsers, CommandName) {
    // An octal escape ends after three digits, so this is a NUL, the text "1000" and another NUL.
    // The s suffix keeps these bytes, at which a plain C string would end. The name stops at the
    // first NUL.
    EXPECT_EQ(commandName("[kworker/0:1]\0001000\0"s), "[kworker/0:1]");
    // Blanks and colons do not end a name, since a process may rewrite its title to contain them.
    EXPECT_EQ(commandName("sshd: root@pts/0"), "sshd: root@pts/0");
    EXPECT_EQ(commandName(""), "");
}

TEST(TraceParsers, RawSocketsByFamilyProtocolAndUser) {
    const auto v4 = rawSockets(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n"
        "  16: 00000000:0001 00000000:0000 07 00000000:00000000 00:00000000 00000000     0"
        "        0 2950520 2 00000000346d6a68 0\n"
        "  17: 0100007F:00FF 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000"
        "        0 2950530 2 00000000346d6a69 0\n"
        "  18: garbage\n",
        "IPv4");
    // The heading and the "garbage" row are passed over. The family is not in the table: it is the
    // caller's second argument.
    ASSERT_EQ(v4.size(), 2u);
    EXPECT_EQ(v4[0].family, "IPv4");
    // For raw sockets the column that otherwise holds the local port holds the IP protocol number
    // in hexadecimal: 0001 is ICMP, and 00FF below is 255.
    EXPECT_EQ(v4[0].protocol, 1u);
    EXPECT_EQ(v4[0].address, "0.0.0.0");
    EXPECT_EQ(v4[0].user, 0u);
    EXPECT_EQ(v4[0].inode, 2950520u);
    EXPECT_EQ(v4[1].protocol, 255u);
    EXPECT_EQ(v4[1].address, "127.0.0.1");
    // Unlike the addresses and protocol, the user and inode columns are decimal.
    EXPECT_EQ(v4[1].user, 1000u);
    const auto v6 = rawSockets(
        "   42: 00000000000000000000000000000000:003A 00000000000000000000000000000000:0000 07 "
        "00000000:00000000 00:00000000 00000000     0        0 2950521 2 0000000098cdb99b 0\n",
        "IPv6");
    ASSERT_EQ(v6.size(), 1u);
    // Hexadecimal 3A is 58, ICMPv6. This input has no heading line, so the first row must not be
    // skipped blindly.
    EXPECT_EQ(v6[0].protocol, 58u);
    EXPECT_EQ(v6[0].address, "::");
}

}  // namespace
}  // namespace tarnwick::linux_text
