#pragma once

// Pure parsers of the texts where an intruder's other traces show on a Linux host: the socket
// tables, the account files, cron tables, unit files and start-up scripts, a process's command
// line. Tests feed them literal text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick::linux_text {

// The sockets of a /proc/net/tcp, tcp6, udp or udp6 table that wait for peers: TCP in state
// LISTEN, UDP bound with no peer. protocol is "TCP" or "UDP" and is copied into each.
std::vector<ListeningSocket> listeningSockets(std::string_view table, std::string_view protocol);
// The sockets of the same tables that have a peer: TCP in any state but LISTEN, UDP connected.
std::vector<ConnectedSocket> connectedSockets(std::string_view table, std::string_view protocol);
// The raw sockets of a /proc/net/raw or raw6 table (its "port" is the IP protocol); family is
// "IPv4" or "IPv6" and is copied into each.
std::vector<RawSocket> rawSockets(std::string_view table, std::string_view family);
// The socket number of a /proc/PID/fd link target ("socket:[12345]").
std::optional<std::uint64_t> socketInode(std::string_view linkTarget);
// A user or group id field of /etc/passwd or /etc/group as the C library reads it (strtoul,
// base 10): leading blanks and one sign are allowed, so "00", "+0", "-0" and " 0" are all root;
// anything after the digits, an empty field, or a value past 32 bits (a negative one but "-0")
// makes the line one the system skips.
std::optional<std::uint32_t> accountId(std::string_view field);
// The most of /etc/passwd, /etc/group or /etc/shadow that is read: far past any host's, even
// one with every employee of a large firm as a local account.
inline constexpr std::size_t kAccountFileLimit = 64u << 20;
// The home folder of the first account with the user id, as the C library would find it.
std::optional<std::string> homeOfUser(std::string_view passwd, std::uint32_t user);
// The accounts of /etc/passwd, with each password's state from /etc/shadow where it can be read
// (the passwd field "x" defers to it), and each account's groups from /etc/group. No hash leaves
// the parser.
std::vector<Account> accounts(std::string_view passwd, std::optional<std::string_view> shadow,
                              std::string_view group = {});

struct NumberedCommand {
    std::int32_t line = 0;
    std::string command;
};
// The commands of a cron table; a system table (/etc/crontab, /etc/cron.d) names a user before
// each command, a user's table does not.
std::vector<NumberedCommand> cronCommands(std::string_view table, bool namesUser);
// The commands of a systemd unit's Exec lines (ExecStart=, ExecStartPre= and the rest), without
// the prefixes that change how they run ("-", "@", "+", "!", ":").
std::vector<NumberedCommand> unitCommands(std::string_view unit);
// The lines of a shell script (/etc/rc.local) that run something: not blank, not a comment, not
// a bare "exit".
std::vector<NumberedCommand> scriptCommands(std::string_view script);

// The programs a shell command starts by absolute path: the first word of each simple command
// (after any variable assignments and a wrapper's options), and the script or command that a
// shell, an interpreter or a wrapper (sh -c, python3, env, nohup, sudo) is given to run.
// Redirection targets and other arguments are not programs.
std::vector<std::string> startedPrograms(std::string_view command);
// The first word of a /proc/PID/cmdline text (NUL-separated).
std::string commandName(std::string_view cmdline);

}  // namespace tarnwick::linux_text
