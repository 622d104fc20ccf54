/*
 * Turns the contents of login.defs, PAM stacks, sudoers, sshd_config and authorized_keys, and the
 * bytes of a file's capability attribute, into records and counts. The functions take text that
 * has already been read, not paths; pamIncludes and sudoIncludes hand back the names of further
 * files, which the caller has to read and pass in again. The line parsers share one pattern: a
 * helper walks the lines, and nextField takes words off the front of a view until it returns an
 * empty one. Findings in PAM, sudoers and sshd text carry the line number they came from. Nothing
 * is kept between calls.
 */
#include "platform/linux/access/access_parsers.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// The sizes are compared first because std::equal reads as many characters of b as a has, and
// would run past the end of a shorter b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: std::tolower is undefined for a negative char, which a byte
               // above 127 can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The kernel's capability numbers and names (linux/capability.h), as getcap names them.
constexpr std::array<std::string_view, 41> kCapabilities = {"cap_chown",
                                                            "cap_dac_override",
                                                            "cap_dac_read_search",
                                                            "cap_fowner",
                                                            "cap_fsetid",
                                                            "cap_kill",
                                                            "cap_setgid",
                                                            "cap_setuid",
                                                            "cap_setpcap",
                                                            "cap_linux_immutable",
                                                            "cap_net_bind_service",
                                                            "cap_net_broadcast",
                                                            "cap_net_admin",
                                                            "cap_net_raw",
                                                            "cap_ipc_lock",
                                                            "cap_ipc_owner",
                                                            "cap_sys_module",
                                                            "cap_sys_rawio",
                                                            "cap_sys_chroot",
                                                            "cap_sys_ptrace",
                                                            "cap_sys_pacct",
                                                            "cap_sys_admin",
                                                            "cap_sys_boot",
                                                            "cap_sys_nice",
                                                            "cap_sys_resource",
                                                            "cap_sys_time",
                                                            "cap_sys_tty_config",
                                                            "cap_mknod",
                                                            "cap_lease",
                                                            "cap_audit_write",
                                                            "cap_audit_control",
                                                            "cap_setfcap",
                                                            "cap_mac_override",
                                                            "cap_mac_admin",
                                                            "cap_syslog",
                                                            "cap_wake_alarm",
                                                            "cap_block_suspend",
                                                            "cap_audit_read",
                                                            "cap_perfmon",
                                                            "cap_bpf",
                                                            "cap_checkpoint_restore"};

// Needs four bytes from at onward and does not check for them; fileCapabilities compares the
// attribute's length before it calls. The bytes 01 00 00 02 give 0x02000001.
std::uint32_t littleEndianWord(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Names the set bits from the lowest up, joined by commas: 0x2400 has bits 10 and 13 and gives
// "cap_net_bind_service,cap_net_raw". A bit beyond the table keeps its number, so 41 becomes
// "cap_41" and is not lost.
std::string capabilityNames(std::uint64_t set) {
    std::string names;
    for (std::size_t bit = 0; bit < 64; ++bit) {
        // The one must be 64 bits wide, since shifting a plain int this far is undefined.
        if (!(set & (std::uint64_t{1} << bit))) continue;
        if (!names.empty()) names += ',';
        names += bit < kCapabilities.size() ? std::string(kCapabilities[bit])
                                            : "cap_" + std::to_string(bit);
    }
    return names;
}

}  // namespace

// The UID_MIN of login.defs, or 1000 when the file sets none that can be read. If it is set
// several times, the last readable value stands.
std::uint32_t firstUserId(std::string_view loginDefs) {
    std::uint32_t first = 1000;
    eachLine(loginDefs, [&](std::string_view raw) {
        std::string_view line = trim(raw);
        // A commented setting does not match, because its first word is "#" or "#UID_MIN".
        if (nextField(line) != "UID_MIN") return;
        const std::string_view value = nextField(line);
        const auto n = number<std::uint32_t>(value);
        // The number written back must be as long as the text it came from. "0500" is therefore
        // passed over: 500 has three digits, the text four.
        if (n && std::to_string(*n).size() == value.size()) first = *n;
    });
    return first;
}

namespace {

// Whether a PAM line's type is auth: "auth" or "-auth" (the dash only silences a missing module),
// in any case, as PAM compares it.
bool isAuthType(std::string_view type) {
    if (type.starts_with('-')) type.remove_prefix(1);
    return equalsIgnoringCase(type, "auth");
}

// pamAuthLines leaves such lines out and pamIncludes picks them up, so both must use this same
// test or a line would be lost or reported twice.
bool includesStack(std::string_view control) {
    return equalsIgnoringCase(control, "include") || equalsIgnoringCase(control, "substack");
}

}  // namespace

// The auth lines that run a module, in file order, which is the order PAM runs them in. "auth
// [success=1 default=ignore] pam_unix.so nullok" gives the bracketed control whole, the module
// "pam_unix.so" and the argument "nullok". An "@include" line drops out because its first word is
// not an auth type.
std::vector<PamAuthLine> pamAuthLines(std::string_view stack) {
    std::vector<PamAuthLine> lines;
    eachJoinedLine(stack, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        PamAuthLine auth{number, "", "", {}, std::string(line)};
        std::string_view rest = line;
        if (!isAuthType(nextField(rest))) return;
        rest = trim(rest);
        // A bracketed control holds blanks: "[success=1 default=ignore]".
        if (rest.starts_with('[')) {
            const std::size_t close = rest.find(']');
            // Without the closing bracket there is no telling where the module begins, so the line
            // is skipped.
            if (close == std::string_view::npos) return;
            // Both brackets stay in the control: endsStackOnSuccess recognises the form by the
            // first and cuts off one character at each end.
            auth.control = std::string(rest.substr(0, close + 1));
            rest.remove_prefix(close + 1);
        } else {
            auth.control = std::string(nextField(rest));
        }
        auth.module = std::string(nextField(rest));
        // "include" and "substack" name a stack file, not a module (pamIncludes).
        if (auth.module.empty() || includesStack(auth.control)) return;
        for (std::string_view a = nextField(rest); !a.empty(); a = nextField(rest))
            auth.arguments.emplace_back(a);
        lines.push_back(std::move(auth));
    });
    return lines;
}

// The stack files that auth lines pull in, named as written: relative names are not resolved and
// duplicates are kept.
std::vector<std::string> pamIncludes(std::string_view stack) {
    std::vector<std::string> files;
    eachJoinedLine(stack, [&](std::int32_t, std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        std::string_view rest = line;
        const std::string_view type = nextField(rest);
        // The order of these tests decides which word is the file. "@include common-auth" stops at
        // the first test, so the next word is the file; in "auth include common-auth" the last
        // test takes "include" off first.
        if (type != "@include" && (!isAuthType(type) || !includesStack(nextField(rest)))) return;
        if (const std::string_view file = nextField(rest); !file.empty()) files.emplace_back(file);
    });
    return files;
}

// Whether success of this module keeps later ones from running. A positive jump counts too,
// although it may skip only some of them: "[success=1 default=ignore]" is true. Plain "required",
// "requisite" and "optional" are false.
bool endsStackOnSuccess(std::string_view control) {
    if (equalsIgnoringCase(control, "sufficient") || equalsIgnoringCase(control, "binding"))
        return true;
    if (!control.starts_with('[')) return false;
    // Expects the closing bracket to be there, as pamAuthLines leaves it.
    std::string_view rest = control.substr(1, control.size() - 2);
    for (std::string_view pair = nextField(rest); !pair.empty(); pair = nextField(rest)) {
        if (!pair.starts_with("success=")) continue;
        const std::string_view action = pair.substr(8);
        const auto jump = number<int>(action);
        // The first "success=" pair decides. "ok", "ignore" and "0" neither end the stack nor skip
        // a module, so they give false.
        return action == "done" || (jump && *jump > 0);
    }
    return false;
}

// The program is the first argument that starts with a slash; what follows it are the program's
// own arguments. For "quiet /usr/local/bin/check /etc/x" that is "/usr/local/bin/check".
// "log=/var/log/x" does not match, since the slash is not its first character.
std::optional<std::string> pamExecProgram(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument.starts_with('/')) return argument;
        // Options: "quiet", "expose_authtok", "log=/var/log/x", "type=auth".
    }
    return std::nullopt;
}

namespace {

// The names of a comma-separated list: "alice,%ops" is "alice" and "%ops".
std::vector<std::string> listNames(std::string_view names) {
    std::vector<std::string> out;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        // Empty pieces are dropped, so "a,,b" gives two names. With no comma left, substr takes
        // the whole remainder.
        if (const std::string_view name = trim(names.substr(0, comma)); !name.empty())
            out.emplace_back(name);
        // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and repeat
        // the last name forever.
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return out;
}

// A sudoers line without its comment, as sudo reads it: a "#" that begins a word begins the
// comment, unless digits follow it ("#1000" is the user with that id).
std::string_view withoutSudoComment(std::string_view line) {
    // The search goes on past a user id or a "#" inside a word, so "#1000 ALL=(ALL) ALL # admin"
    // is cut at the second "#". A line that begins with a comment becomes empty, and so does
    // "#includedir", which sudoIncludes reads from the raw line.
    for (std::size_t at = line.find('#'); at != std::string_view::npos;
         at = line.find('#', at + 1)) {
        const bool wordStart = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
        const bool userId =
            at + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 1]));
        if (wordStart && !userId) return trim(line.substr(0, at));
    }
    return line;
}

// A command of a rule's list without the run-as part before it: "(ALL:ALL) ALL" is "ALL".
std::string_view withoutRunAs(std::string_view item) {
    item = trim(item);
    if (!item.starts_with('(')) return item;
    const std::size_t close = item.find(')');
    return close == std::string_view::npos ? std::string_view() : trim(item.substr(close + 1));
}

}  // namespace

// The rules that allow every command, one grant for each name in the rule's first word. In "%ops
// ALL=(root) /bin/ls, (ALL) NOPASSWD:SETENV: ALL" the first item is an ordinary command; the
// second loses its run-as part and both tags and is left as "ALL", so "%ops" gets a grant without
// password.
std::vector<SudoGrant> everyCommandGrants(std::string_view sudoers) {
    std::vector<SudoGrant> grants;
    eachJoinedLine(sudoers, [&](std::int32_t number, std::string_view written) {
        const std::string_view line = withoutSudoComment(written);
        // "@include" lines belong to sudoIncludes.
        if (line.empty() || line.front() == '@') return;
        std::string_view rest = line;
        const std::string_view who = nextField(rest);
        // Settings and alias definitions also hold an equals sign and would otherwise be read as
        // rules: "Cmnd_Alias X = ALL" grants nothing by itself.
        if (who.starts_with("Defaults") || who.ends_with("_Alias")) return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        // The command list after the hosts: "(ALL) ALL", "NOPASSWD: /usr/bin/apt, ALL",
        // "(root) /bin/ls, (ALL) NOPASSWD:SETENV: ALL". A tag holds for the commands after it
        // until another sets it back ("PASSWD:").
        bool all = false;
        bool noPassword = false;
        bool tagged = false;
        std::string_view commands = line.substr(equals + 1);
        // Finding ALL is not enough to stop, because a later item may grant it without a password:
        // "PASSWD: ALL, NOPASSWD: ALL" sets all at the first item and noPassword at the second.
        // Once both are set, nothing later in the list changes them.
        while (!commands.empty() && !(all && noPassword)) {
            const std::size_t comma = commands.find(',');
            std::string_view item = withoutRunAs(commands.substr(0, comma));
            // Takes the tags off the front one at a time. A colon at position 0 ends the loop,
            // since the empty tag before it would pass the all_of test below.
            for (std::size_t colon = item.find(':'); colon != std::string_view::npos && colon > 0;
                 colon = item.find(':')) {
                const std::string_view tag = item.substr(0, colon);
                // A colon can also belong to a command, as in "/bin/chown root:root". The text
                // before it is not all capitals and underscores, so the item is left whole;
                // without the break the same colon would be found again without end.
                if (!std::all_of(tag.begin(), tag.end(), [](char c) {
                        return std::isupper(static_cast<unsigned char>(c)) || c == '_';
                    }))
                    break;
                if (tag == "NOPASSWD") tagged = true;
                if (tag == "PASSWD") tagged = false;
                item = trim(item.substr(colon + 1));
            }
            if (item == "ALL") {
                all = true;
                noPassword = noPassword || tagged;
            }
            if (comma == std::string_view::npos) break;
            commands.remove_prefix(comma + 1);
        }
        if (!all) return;
        // The grant keeps the line as written, comment included, so it can be shown as it stands
        // in the file.
        for (auto& name : listNames(who))
            grants.push_back({number, std::move(name), std::string(written), noPassword});
    });
    return grants;
}

// The Defaults lines that switch off "authenticate", with the users they apply to. "Defaults
// env_reset, !authenticate" gives "ALL", and "Defaults:alice !authenticate" gives "alice".
std::vector<SudoDefaults> passwordlessDefaults(std::string_view sudoers) {
    std::vector<SudoDefaults> found;
    eachJoinedLine(sudoers, [&](std::int32_t number, std::string_view line) {
        std::string_view rest = withoutSudoComment(line);
        const std::string_view word = nextField(rest);
        if (!word.starts_with("Defaults")) return;
        // What directly follows the eight letters of "Defaults" says whom or what the line is
        // bound to; empty means everyone.
        const std::string_view binding = word.substr(8);
        // "Defaults!" binds the setting to commands, not users, so the line is left out.
        if (!binding.empty() && binding.front() == '!') return;
        bool off = false;
        for (const auto& option : listNames(rest)) {
            if (option.starts_with('!') &&
                trim(std::string_view(option).substr(1)) == "authenticate")
                off = true;
        }
        if (!off) return;
        std::vector<std::string> who{"ALL"};
        // Only a ":" binding names users. Other bindings that get this far, such as "@" for hosts,
        // keep "ALL".
        if (binding.starts_with(':')) who = listNames(binding.substr(1));
        found.push_back({number, std::move(who), std::string(line)});
    });
    return found;
}

// The files and folders that sudoers text pulls in, in file order. It works on the line without
// removing comments, because "#include" and "#includedir" are directives in spite of their "#".
// The path is given as written, with only quotes and backslashes resolved.
std::vector<SudoInclude> sudoIncludes(std::string_view sudoers) {
    std::vector<SudoInclude> includes;
    eachNumberedLine(sudoers, [&](std::int32_t number, std::string_view line) {
        const std::string_view directive = nextField(line);
        const bool folder = directive == "@includedir" || directive == "#includedir";
        if (!folder && directive != "@include" && directive != "#include") return;
        line = trim(line);
        // sudo takes a path in double quotes, or with its blanks escaped by a backslash.
        std::string path;
        const bool quoted = line.starts_with('"');
        for (std::size_t i = quoted ? 1 : 0; i < line.size(); ++i) {
            const char c = line[i];
            // A quoted path ends at the closing quote and may hold blanks; an unquoted one ends at
            // the first blank.
            if (quoted ? c == '"' : (c == ' ' || c == '\t')) break;
            if (c == '\\' && i + 1 < line.size()) {
                path += line[++i];
                continue;
            }
            path += c;
        }
        if (!path.empty()) includes.push_back({folder, std::move(path), number});
    });
    return includes;
}

// Every argument given to one keyword, in file order, with its line number; several on one line
// share that number. Lines inside a Match block are returned like the others, and nothing marks
// them as conditional.
std::vector<SshdArgument> sshdArguments(std::string_view configuration, std::string_view keyword) {
    std::vector<SshdArgument> arguments;
    eachNumberedLine(configuration, [&](std::int32_t number, std::string_view line) {
        // "Keyword a b", "Keyword=a", the keyword in any case, an argument maybe in quotes.
        const std::size_t split = line.find_first_of(" \t=");
        // A keyword with nothing after it has no arguments.
        if (split == std::string_view::npos) return;
        if (!equalsIgnoringCase(line.substr(0, split), keyword)) return;
        std::string_view rest = trim(line.substr(split));
        // For "Keyword = a" the split falls on the blank, so the equals sign is still at the front
        // here.
        if (rest.starts_with('=')) rest = trim(rest.substr(1));
        while (!rest.empty()) {
            // sshd ends a line at a word that begins with "#".
            if (rest.starts_with('#')) break;
            std::string_view value;
            if (rest.starts_with('"')) {
                const std::size_t close = rest.find('"', 1);
                // The value starts at 1, so its length is close - 1: in "a b" with its quotes,
                // close is 4 and the length 3. If the quote never closes, the rest of the line is
                // the value.
                value = rest.substr(1, close == std::string_view::npos ? close : close - 1);
                rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
            } else {
                value = nextField(rest);
            }
            // An empty pair of quotes adds nothing, but it has already been removed from rest, so
            // the loop still moves on.
            if (!value.empty()) arguments.push_back({std::string(value), number});
            rest = trim(rest);
        }
    });
    return arguments;
}

// The lines that set PermitEmptyPasswords to yes, each at most once. It relies on sshdArguments
// keeping file order, so that the arguments of one line come together. 0 can mean "no line yet" as
// long as lines are counted from 1.
std::vector<std::int32_t> emptyPasswordLines(std::string_view configuration) {
    std::vector<std::int32_t> lines;
    std::int32_t last = 0;
    for (const auto& value : sshdArguments(configuration, "PermitEmptyPasswords")) {
        // A line's first argument is its value.
        if (value.line != last && equalsIgnoringCase(value.value, "yes"))
            lines.push_back(value.line);
        // Set for each argument, not only for a "yes", so in "PermitEmptyPasswords no yes" the
        // second word is not mistaken for the value.
        last = value.line;
    }
    return lines;
}

// Counts the lines that are neither blank nor comments. The keys are not parsed, so a malformed
// line counts as well, and one with options before the key counts once.
std::size_t authorizedKeyCount(std::string_view keys) {
    std::size_t count = 0;
    eachLine(keys, [&](std::string_view raw) {
        const std::string_view line = trim(raw);
        if (!line.empty() && line.front() != '#') ++count;
    });
    return count;
}

// The capability attribute of a file as text in the style of getcap. Revision 2 with the effective
// flag and only bit 10 permitted gives "cap_net_bind_service+ep". Nothing is returned for an
// unknown revision or a wrong length; a valid attribute that sets no capability gives an empty
// string.
std::optional<std::string> fileCapabilities(std::string_view attribute) {
    // struct vfs_cap_data: the revision and flags, then permitted and inheritable words, low
    // 32 bits first; revision 3 adds the user namespace's root id.
    constexpr std::uint32_t kRevisionMask = 0xFF000000;
    constexpr std::uint32_t kEffective = 0x000001;
    if (attribute.size() < 4) return std::nullopt;
    const std::uint32_t magic = littleEndianWord(attribute, 0);
    const std::uint32_t revision = magic & kRevisionMask;
    std::size_t words = 0;
    // Each revision is accepted only at its exact length, which keeps the reads below inside the
    // attribute: one pair of words ends at byte 12, two pairs at byte 20. The last four bytes of
    // revision 3 are not read.
    if (revision == 0x01000000 && attribute.size() == 12) words = 1;
    if (revision == 0x02000000 && attribute.size() == 20) words = 2;
    if (revision == 0x03000000 && attribute.size() == 24) words = 2;
    if (words == 0) return std::nullopt;
    std::uint64_t permitted = 0;
    std::uint64_t inheritable = 0;
    for (std::size_t w = 0; w < words; ++w) {
        // Each word is widened to 64 bits before the shift, because the second pair holds
        // capabilities 32 and up: its bit 6 is number 38, "cap_perfmon".
        permitted |= std::uint64_t{littleEndianWord(attribute, 4 + w * 8)} << (32 * w);
        inheritable |= std::uint64_t{littleEndianWord(attribute, 8 + w * 8)} << (32 * w);
    }
    // One flag covers the whole file, so "e" goes with each group that holds permitted
    // capabilities and never with the inheritable-only one.
    const std::string effective = (magic & kEffective) ? "e" : "";
    std::string text;
    const auto add = [&](std::uint64_t set, const std::string& flags) {
        // An empty group adds neither a flag nor a separating blank.
        if (set == 0) return;
        if (!text.empty()) text += ' ';
        text += capabilityNames(set) + "+" + flags;
    };
    if (permitted == inheritable) {
        add(permitted, effective + "ip");
    } else {
        // The three groups do not overlap, so a capability is named once. With bits 10 and 13
        // permitted, 13 inheritable and the effective flag set, the text is
        // "cap_net_bind_service+ep cap_net_raw+eip".
        add(permitted & ~inheritable, effective + "p");
        add(inheritable & ~permitted, "i");
        add(permitted & inheritable, effective + "ip");
    }
    return text;
}

}  // namespace tarnwick::linux_text
