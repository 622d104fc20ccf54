/*
 * Parses text the host's kernel and configuration files provide: socket tables, account files,
 * cron tables, unit files and shell scripts. Text comes in as views and no file is opened here;
 * intermediate maps and fields point into that text, while the strings in the results are copies
 * that outlive it. A line that cannot be parsed is left out and the rest go on. Commands found in
 * cron tables, units and scripts keep their line numbers, and startedPrograms can then split such
 * a command to find the absolute paths it runs.
 */
#include "platform/linux/startup/trace_parsers.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// Socket states as the kernel's tables print them: two hexadecimal digits, compared as text.
constexpr std::string_view kTcpListen = "0A";
constexpr std::string_view kUdpUnconnected = "07";

// Accepts the text only if it is a hexadecimal number to its last character. Empty text, a "0x"
// prefix, trailing characters and a value too large for T all give nullopt, so a port above FFFF
// is refused and not cut down.
template <typename T>
std::optional<T> hexNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The kernel prints an address as the 32-bit words it keeps, each in the host's own byte order:
// copying the words back gives the address in network order.
std::optional<std::string> addressText(std::string_view hex) {
    // Eight digits are one word, an IPv4 address; 32 digits are four words, an IPv6 address. Any
    // other length is refused, which also keeps the copy below within its 16 bytes.
    if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
        const auto value = hexNumber<std::uint32_t>(hex.substr(word * 8, 8));
        if (!value) return std::nullopt;
        // On a little-endian host "0100007F" is read as 0x0100007F, whose bytes in memory are 7F
        // 00 00 01: 127.0.0.1. Swapping the bytes here would turn the address around.
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    const int family = hex.size() == 8 ? AF_INET : AF_INET6;
    if (!::inet_ntop(family, bytes.data(), text.data(), text.size())) return std::nullopt;
    return std::string(text.data());
}

// The address stays in the kernel's hexadecimal form and points into the table's text, so an
// Endpoint must not outlive that text. Callers decode it with addressText once the line has passed
// their cheaper tests.
struct Endpoint {
    std::string_view address;
    std::uint16_t port = 0;
};

// "0100007F:1F90" gives the address "0100007F" and port 8080. Unlike the address, the port is
// printed as a plain number and needs no change of byte order. The column titles hold no colon
// here, so they give nullopt.
std::optional<Endpoint> endpoint(std::string_view field) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto port = hexNumber<std::uint16_t>(field.substr(colon + 1));
    if (!port) return std::nullopt;
    return Endpoint{field.substr(0, colon), *port};
}

// A mark at the front is enough: "!" before a hash locks the password even though the hash is
// still there. The order matters, as front() may not be called on an empty field.
Account::Password passwordState(std::string_view field) {
    if (field.empty()) return Account::Password::Empty;
    if (field.front() == '!' || field.front() == '*') return Account::Password::Locked;
    return Account::Password::Set;
}

// The fields of a colon-separated line, empty ones kept.
std::vector<std::string_view> colonFields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t colon = line.find(':');
        // When no colon is left, substr(0, npos) takes the rest, so the last field is stored
        // before the return. "a::b" gives three fields, and an empty line gives one empty field,
        // so f[0] exists for any line.
        out.push_back(line.substr(0, colon));
        if (colon == std::string_view::npos) return out;
        line.remove_prefix(colon + 1);
    }
}

std::map<std::string_view, std::string_view> shadowFields(std::string_view shadow) {
    std::map<std::string_view, std::string_view> fieldsByName;
    eachLine(shadow, [&](std::string_view line) {
        const auto f = colonFields(line);
        // emplace leaves an existing entry alone: of two lines for one name, the first counts.
        if (f.size() >= 2 && !f[0].empty()) fieldsByName.emplace(f[0], f[1]);
    });
    return fieldsByName;
}

// A cron line that sets a variable for the commands below ("MAILTO=root", "PATH = /bin").
bool isAssignment(std::string_view line) {
    // A name with a blank inside is no variable, which keeps a job such as "0 5 * * * A=1 /x" from
    // being taken for an assignment: what stands before its "=" is "0 5 * * * A".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = trim(line.substr(0, equals));
    return !name.empty() && name.find_first_of(" \t") == std::string_view::npos;
}

// The rest of a line after its first count fields.
std::string_view afterFields(std::string_view line, int count) {
    // A line with fewer fields than count gives an empty view, which cronCommands takes as no
    // command.
    for (int i = 0; i < count; ++i) {
        if (nextField(line).empty()) return {};
    }
    return trim(line);
}

bool isVariableName(std::string_view word) {
    // The cast is needed because isdigit and isalnum are undefined for a negative char, which a
    // byte above 127 is where char is signed.
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word.front()))) return false;
    for (const char c : word) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

bool isExecKey(std::string_view key) {
    // A socket unit has ExecStopPre as well.
    static constexpr std::string_view kKeys[] = {"ExecStart",  "ExecStartPre", "ExecStartPost",
                                                 "ExecStop",   "ExecStopPre",  "ExecStopPost",
                                                 "ExecReload", "ExecCondition"};
    for (const auto k : kKeys) {
        if (key == k) return true;
    }
    return false;
}

// The programs that start other programs named after them: shells and interpreters run a
// script or, after -c, a command; wrappers run the command that follows.
bool startsTheNextWord(std::string_view program) {
    static constexpr std::string_view kStarters[] = {
        "sh",   "bash", "dash",    "zsh",  "ksh",    "busybox", "python", "python3",
        "perl", "ruby", "php",     "node", "env",    "nohup",   "nice",   "setsid",
        "sudo", "exec", "command", "su",   "ionice", "chroot",  "runuser"};
    // Only the last part of the path is compared, so "/usr/bin/env" and "env" are the same
    // starter. Without a slash, npos + 1 wraps to 0 and the whole word is the name.
    const std::string_view name = program.substr(program.rfind('/') + 1);
    for (const auto starter : kStarters) {
        if (name == starter) return true;
    }
    return false;
}

// Splits a command into words and finds the programs it starts: the first word of each simple
// command (after ; | & ( ) ` and newlines, and after any variable assignments), and the word a
// shell, an interpreter or a wrapper is given to run. Quotes only separate words, so the
// command of "sh -c '...'" is seen as well; the word after < or > is a redirection's target.
class CommandScanner {
  public:
    // Characters gather in word_ until a separator hands the word to endWord, which judges it by
    // the flags. The flags are not reset at the start, so a scanner serves one command only. In
    // "/bin/sh -c '/opt/a; /opt/b x'" the shell is recorded and still expects a program, "-c" is
    // skipped, /opt/a is recorded, ";" expects a program again, /opt/b is recorded, and "x" is an
    // argument.
    void scan(std::string_view command) {
        char last = 0;
        for (const char c : command) {
            // ">&/dev/null" and "2>&1" redirect: the "&" ends no command.
            const bool redirection = c == '&' && (last == '>' || last == '<');
            last = c;
            if (redirection) continue;
            // strchr also finds the zero that ends its own string, so a NUL byte in the command
            // separates like the characters listed.
            if (std::strchr(";|&()`\n", c)) {
                endWord();
                expectProgram_ = true;
                // The word after "(" is a program and no file name, so in "<(/bin/x)" the
                // redirection begun by "<" must be forgotten here.
                redirected_ = false;
            } else if (c == '<' || c == '>') {
                // "2>" redirects descriptor 2: the digits were no word.
                if (std::all_of(word_.begin(), word_.end(),
                                [](char d) { return std::isdigit(static_cast<unsigned char>(d)); }))
                    word_.clear();
                // Words other than digits end here as usual: in "/bin/a>/tmp/out" this records
                // /bin/a before the flag is set. Setting the flag first would drop the program as
                // if it were the target.
                endWord();
                redirected_ = true;
            } else if (c == ' ' || c == '\t' || c == '\'' || c == '"') {
                endWord();
            } else {
                word_ += c;
            }
        }
        // The last word has no separator after it and would be lost without this call.
        endWord();
    }

    std::vector<std::string> programs;

  private:
    void endWord() {
        if (word_.empty()) return;
        const std::string word = std::move(word_);
        // A moved-from string is valid but its content is unspecified; clearing it makes sure that
        // the next word starts empty.
        word_.clear();
        if (redirected_) {
            redirected_ = false;
            return;
        }
        // The quoted value of an assignment ("DIR=\"/tmp/$1\"") is no program.
        if (quotedValue_) {
            quotedValue_ = false;
            return;
        }
        if (!expectProgram_) return;
        const std::size_t equals = word.find('=');
        const bool assignment =
            equals != std::string::npos && isVariableName(std::string_view(word).substr(0, equals));
        // Options and assignments before the program ("env -i A=1 /x", "nice -n 5 /x", "sh -c").
        quotedValue_ = assignment && word.back() == '=';
        // These words leave expectProgram_ set, so the search goes on to the next word. In "nice
        // -n 5 /x" the option and then the 5 are passed over and /x is recorded. A number is
        // skipped only after a starter.
        if (assignment || word.front() == '-' || (afterStarter_ && isNumber(word))) return;
        // Only absolute paths are recorded. A bare "env" is left out of the list, yet the next
        // line still lets it pass the search on to the word after it.
        if (word.front() == '/') programs.push_back(word);
        afterStarter_ = startsTheNextWord(word);
        // After an ordinary program the words are its arguments, ignored until a separator expects
        // a program again. After a starter the search continues, so "sh /opt/a.sh /x" records
        // /opt/a.sh and not /x.
        expectProgram_ = afterStarter_;
    }

    static bool isNumber(std::string_view word) {
        return std::all_of(word.begin(), word.end(),
                           [](char d) { return std::isdigit(static_cast<unsigned char>(d)); });
    }

    std::string word_;
    bool expectProgram_ = true;
    bool afterStarter_ = false;
    bool redirected_ = false;
    bool quotedValue_ = false;
};

}  // namespace

std::vector<ListeningSocket> listeningSockets(std::string_view table, std::string_view protocol) {
    std::vector<ListeningSocket> sockets;
    // Any protocol text other than "TCP" is looked up by the UDP state, so the caller must write
    // "TCP" exactly so.
    const std::string_view waiting = protocol == "TCP" ? kTcpListen : kUdpUnconnected;
    eachLine(table, [&](std::string_view line) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        const auto f = fields(line);
        // The line of column titles falls out here as well, since its fourth field is no state.
        // The size test must come first, as it covers the indexes used below, up to f[9].
        if (f.size() < 10 || f[3] != waiting) return;
        const auto local = endpoint(f[1]);
        const auto remote = endpoint(f[2]);
        const auto inode = number<std::uint64_t>(f[9]);
        // A remote port other than 0 means that the socket has a peer; connectedSockets takes
        // those.
        if (!local || !remote || !inode || remote->port != 0) return;
        const auto address = addressText(local->address);
        if (!address) return;
        sockets.push_back({std::string(protocol), *address, local->port, *inode});
    });
    return sockets;
}

std::vector<ConnectedSocket> connectedSockets(std::string_view table, std::string_view protocol) {
    std::vector<ConnectedSocket> sockets;
    eachLine(table, [&](std::string_view line) {
        const auto f = fields(line);
        // For TCP only the listening state is left out; the other states are told apart by the
        // tests of inode and remote port below.
        if (f.size() < 10 || (protocol == "TCP" && f[3] == kTcpListen)) return;
        const auto local = endpoint(f[1]);
        const auto remote = endpoint(f[2]);
        const auto inode = number<std::uint64_t>(f[9]);
        // A socket of inode 0 (a closed connection waiting out its time) belongs to no process.
        if (!local || !remote || !inode || *inode == 0 || remote->port == 0) return;
        const auto localAddress = addressText(local->address);
        const auto remoteAddress = addressText(remote->address);
        if (!localAddress || !remoteAddress) return;
        // An IPv6 address gets no brackets, so the port is what follows the last colon: "::1:443"
        // is port 443 on ::1.
        sockets.push_back({std::string(protocol), *localAddress + ":" + std::to_string(local->port),
                           *remoteAddress + ":" + std::to_string(remote->port), *inode});
    });
    return sockets;
}

// Neither the state nor the remote end is looked at, so a raw socket is listed whether or not it
// has a peer. Where TCP and UDP have a local port, the kernel prints the IP protocol number for a
// raw socket: "00000000:0001" is one for ICMP on any address.
std::vector<RawSocket> rawSockets(std::string_view table, std::string_view family) {
    std::vector<RawSocket> sockets;
    eachLine(table, [&](std::string_view line) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        const auto f = fields(line);
        if (f.size() < 10) return;
        const auto local = endpoint(f[1]);
        const auto user = number<std::uint32_t>(f[7]);
        const auto inode = number<std::uint64_t>(f[9]);
        if (!local || !user || !inode) return;
        const auto address = addressText(local->address);
        if (!address) return;
        sockets.push_back({std::string(family), local->port, *address, *user, *inode});
    });
    return sockets;
}

// Takes the target of a descriptor's link, "socket:[12345]", and gives 12345, the number the
// socket tables have in their inode column. Links to files and pipes give nullopt.
std::optional<std::uint64_t> socketInode(std::string_view linkTarget) {
    constexpr std::string_view kPrefix = "socket:[";
    if (!linkTarget.starts_with(kPrefix) || !linkTarget.ends_with(']')) return std::nullopt;
    linkTarget.remove_prefix(kPrefix.size());
    linkTarget.remove_suffix(1);
    const auto inode = number<std::uint64_t>(linkTarget);
    // Writing the number back must give the same length, so a spelling the kernel does not use,
    // such as "007", is refused.
    if (!inode || std::to_string(*inode).size() != linkTarget.size()) return std::nullopt;
    return inode;
}

// Reads an id as strtoul would, with leading white space and one sign, but refuses what does not
// fit 32 bits or has characters after it. " +0", "-0" and "00" are all id 0, so an account with
// root's id is recognised however the id is spelled. An empty field gives nullopt.
std::optional<std::uint32_t> accountId(std::string_view field) {
    std::size_t at = 0;
    while (at < field.size() && std::isspace(static_cast<unsigned char>(field[at])))
        ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(field.data() + at, field.data() + field.size(), value);
    if (error != std::errc() || end == field.data() + at || end != field.data() + field.size())
        return std::nullopt;
    // strtoul negates a negative number into 64 bits: only "-0" still fits an id.
    if (negative && value != 0) return std::nullopt;
    return value;
}

// The first line with the id wins, and later lines are passed over. An account whose home field is
// empty gives an empty string, which differs from nullopt, the answer when no line has the id.
std::optional<std::string> homeOfUser(std::string_view passwd, std::uint32_t user) {
    std::optional<std::string> home;
    eachLine(passwd, [&](std::string_view line) {
        if (home || line.empty() || line.front() == '#') return;
        const auto f = colonFields(line);
        // A field that is no id gives nullopt, which never equals a number, so it needs no test of
        // its own.
        if (f.size() >= 7 && !f[0].empty() && accountId(f[2]) == user) home = std::string(f[5]);
    });
    return home;
}

namespace {

// Each group's name and members by its id: "sudo:x:27:alice,bob".
struct Group {
    std::string_view name;
    std::vector<std::string_view> members;
};
std::map<std::string_view, Group> groupsById(std::string_view group) {
    std::map<std::string_view, Group> byId;
    eachLine(group, [&](std::string_view line) {
        const auto f = colonFields(line);
        if (f.size() < 4 || f[0].empty() || f[0].front() == '+' || f[0].front() == '-') return;
        Group g{f[0], {}};
        // "alice,,bob" gives alice and bob: empty names are dropped. The last name has no comma
        // after it, so the loop must take it before it breaks.
        for (std::string_view members = f[3]; !members.empty();) {
            const std::size_t comma = members.find(',');
            if (const auto name = trim(members.substr(0, comma)); !name.empty())
                g.members.push_back(name);
            if (comma == std::string_view::npos) break;
            members.remove_prefix(comma + 1);
        }
        byId.emplace(f[2], std::move(g));
    });
    return byId;
}

// The groups of an account: its primary group (by id) first, then those that list it.
std::vector<std::string> groupsOf(std::string_view name, std::string_view primary,
                                  const std::map<std::string_view, Group>& groups) {
    std::vector<std::string> out;
    if (const auto it = groups.find(primary); it != groups.end()) out.emplace_back(it->second.name);
    for (const auto& [id, g] : groups) {
        // The primary group is already in the list and is skipped here, so an account that is also
        // listed as its member does not get it twice. The others follow in the map's order, which
        // is that of text: id "100" comes before "27".
        if (id != primary && std::find(g.members.begin(), g.members.end(), name) != g.members.end())
            out.emplace_back(g.name);
    }
    return out;
}

}  // namespace

std::vector<Account> accounts(std::string_view passwd, std::optional<std::string_view> shadow,
                              std::string_view group) {
    // Without a shadow text the map is empty, and an account whose password field is "x" stays
    // Unknown. decltype only names the map's type; shadowFields is not called for it.
    const auto shadowed = shadow ? shadowFields(*shadow) : decltype(shadowFields({})){};
    const auto groups = groupsById(group);
    std::vector<Account> found;
    eachLine(passwd, [&](std::string_view line) {
        // Lines that import another directory's accounts ("+", "-") name none themselves.
        if (line.empty() || line.front() == '#' || line.front() == '+' || line.front() == '-')
            return;
        const auto f = colonFields(line);
        // Four fields are enough to report an account, since the id and the primary group are
        // known by then. Home and shell are filled in only when all seven are there, so a short
        // line still shows up.
        if (f.size() < 4 || f[0].empty()) return;
        const auto user = accountId(f[2]);
        if (!user) return;
        Account account{std::string(f[0]), *user, Account::Password::Unknown, {}, {}, {}};
        if (f.size() >= 7) {
            account.home = std::string(f[5]);
            account.shell = std::string(f[6]);
        }
        account.groups = groupsOf(f[0], f[3], groups);
        // "x" refers to the shadow file. Anything else is the password field itself, so an empty
        // one here means Empty whatever the shadow file says.
        if (f[1] != "x") {
            account.password = passwordState(f[1]);
        } else if (const auto entry = shadowed.find(f[0]); entry != shadowed.end()) {
            account.password = passwordState(entry->second);
        }
        found.push_back(std::move(account));
    });
    return found;
}

std::vector<NumberedCommand> cronCommands(std::string_view table, bool namesUser) {
    std::vector<NumberedCommand> commands;
    std::int32_t lineNumber = 0;
    eachLine(table, [&](std::string_view raw) {
        ++lineNumber;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#' || isAssignment(line)) return;
        // "@reboot" and the other nicknames stand for the five time fields.
        const int timeFields = line.front() == '@' ? 1 : 5;
        // With namesUser the field after the time is the account and is dropped too: "17 * * * *
        // root /x" loses six fields, "@reboot root /x" two, and both leave "/x". A table without
        // user names must be read with namesUser false, or the first word of each command is lost.
        const std::string_view command = afterFields(line, timeFields + (namesUser ? 1 : 0));
        if (!command.empty()) commands.push_back({lineNumber, std::string(command)});
    });
    return commands;
}

std::vector<NumberedCommand> unitCommands(std::string_view unit) {
    std::vector<NumberedCommand> commands;
    std::int32_t lineNumber = 0;
    std::string pending;
    std::int32_t pendingLine = 0;
    eachLine(unit, [&](std::string_view raw) {
        ++lineNumber;
        std::string_view line = trim(raw);
        // A line ending in a backslash goes on in the next; systemd skips comment lines, also
        // between the parts of a continued one.
        if (!line.empty() && (line.front() == '#' || line.front() == ';')) return;
        if (!pending.empty()) {
            pending += ' ';
        } else {
            if (line.empty()) return;
            pendingLine = lineNumber;
        }
        const bool continues = line.ends_with('\\');
        if (continues) line.remove_suffix(1);
        pending += line;
        if (continues) return;
        const std::string whole = std::move(pending);
        pending.clear();
        const std::size_t equals = whole.find('=');
        if (equals == std::string::npos ||
            !isExecKey(trim(std::string_view(whole).substr(0, equals))))
            return;
        std::string_view command = trim(std::string_view(whole).substr(equals + 1));
        // Strips the marks systemd allows before the path, in any number and order: "-/bin/a" and
        // "+-/bin/a" both give "/bin/a". Left in place, they would keep CommandScanner from seeing
        // an absolute path.
        while (!command.empty() && std::strchr("-@+!:", command.front()))
            command.remove_prefix(1);
        if (!command.empty()) commands.push_back({pendingLine, std::string(command)});
    });
    return commands;
}

std::vector<NumberedCommand> scriptCommands(std::string_view script) {
    std::vector<NumberedCommand> commands;
    std::int32_t lineNumber = 0;
    eachLine(script, [&](std::string_view raw) {
        ++lineNumber;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') return;
        std::string_view rest = line;
        const bool exits = nextField(rest) == "exit";
        rest = trim(rest);
        // A plain "exit" or "exit 0" starts nothing. With more behind it, as in "exit 0; /x", the
        // rest is no number and the line is kept whole.
        if (exits && (rest.empty() || number<int>(rest))) return;
        commands.push_back({lineNumber, std::string(line)});
    });
    return commands;
}

std::vector<std::string> startedPrograms(std::string_view command) {
    CommandScanner scanner;
    scanner.scan(command);
    // The move is needed: a member of a local object is not moved by itself on return, so plain
    // "return scanner.programs" would copy the list.
    return std::move(scanner.programs);
}

// The kernel separates the arguments in a process's cmdline with NUL bytes, so the first part is
// the name the process was started by. Without a NUL the whole text is taken, and empty text gives
// an empty name.
std::string commandName(std::string_view cmdline) {
    return std::string(cmdline.substr(0, cmdline.find('\0')));
}

}  // namespace tarnwick::linux_text
