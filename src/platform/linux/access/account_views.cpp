/*
 * Finds account names that the shadow or group text holds and the passwd text lacks. Both searches
 * begin with listedNames, which gathers the passwd names or gives nothing when that file imports
 * accounts; they then answer with an empty list, since a missing name proves nothing there. The
 * group search also asks accountsFromElsewhere about nsswitch.conf before it compares members. The
 * sets hold views into the caller's texts, while the results are copies that outlive them.
 */
#include "platform/linux/access/account_views.hpp"

#include <optional>
#include <set>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// The first colon-separated field of a line.
std::string_view nameOf(std::string_view line) {
    // Without a colon find gives npos, and the whole line counts as the name.
    return line.substr(0, line.find(':'));
}

// The names the passwd file lists; nothing where it imports a directory's accounts.
std::optional<std::set<std::string_view>> listedNames(std::string_view passwd) {
    // These views point into passwd, so the set may be used only while that text lives.
    std::set<std::string_view> listed;
    bool imports = false;
    eachLine(passwd, [&](std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        if (line.front() == '+' || line.front() == '-') imports = true;
        listed.insert(nameOf(line));
    });
    if (imports) return std::nullopt;
    return listed;
}

// Whether the passwd line of nsswitch.conf names a source beside the local files.
bool accountsFromElsewhere(std::string_view nsswitch) {
    bool elsewhere = false;
    eachLine(nsswitch, [&](std::string_view line) {
        // A trailing comment goes first, so that its words are not taken for sources.
        line = trim(line.substr(0, line.find('#')));
        if (!line.starts_with("passwd:")) return;
        std::string_view sources = line.substr(7);
        for (std::string_view source = nextField(sources); !source.empty();
             source = nextField(sources)) {
            // "[NOTFOUND=return]" and its like are actions, not sources.
            if (source.front() == '[') continue;
            // "passwd: files systemd sss" sets this at "sss"; one such source is enough, and later
            // ones never clear it.
            if (source != "files" && source != "compat" && source != "systemd") elsewhere = true;
        }
    });
    return elsewhere;
}

}  // namespace

std::vector<std::string> namesOnlyInShadow(std::string_view passwd, std::string_view shadow) {
    const auto found = listedNames(passwd);
    if (!found) return {};
    const auto& listed = *found;
    std::vector<std::string> hidden;
    std::set<std::string_view> named;
    eachLine(shadow, [&](std::string_view line) {
        // A line without a colon is no shadow entry; nameOf would take all of it for a name.
        if (line.empty() || line.front() == '#' || line.find(':') == std::string_view::npos) return;
        const std::string_view name = nameOf(line);
        // The insert comes last, so named holds just the names already reported, and a name that
        // shadow repeats is reported once.
        if (!name.empty() && !listed.contains(name) && named.insert(name).second)
            hidden.emplace_back(name);
    });
    return hidden;
}

std::vector<GroupMember> membersOnlyInGroups(std::string_view passwd, std::string_view group,
                                             std::string_view nsswitch) {
    const auto listed = listedNames(passwd);
    if (!listed || accountsFromElsewhere(nsswitch)) return {};
    std::vector<GroupMember> hidden;
    eachLine(group, [&](std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        // name:password:gid:member,member
        std::string_view rest = line;
        // A line with fewer than four fields leaves the last ones empty, and so yields no members.
        std::string_view fields[4];
        for (auto& field : fields) {
            const std::size_t colon = rest.find(':');
            field = rest.substr(0, colon);
            // "wheel:x:10:alice,bob" gives "wheel", "x", "10" and "alice,bob"; after the last
            // colon the rest becomes empty.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        for (std::string_view members = fields[3]; !members.empty();) {
            const std::size_t comma = members.find(',');
            const std::string_view member = trim(members.substr(0, comma));
            // Empty entries, as in "alice,,bob", are passed over. A member missing from passwd is
            // reported once for each group that lists it, since each membership is a right of its
            // own.
            if (!member.empty() && !listed->contains(member))
                hidden.push_back({std::string(fields[0]), std::string(member)});
            members =
                comma == std::string_view::npos ? std::string_view() : members.substr(comma + 1);
        }
    });
    return hidden;
}

}  // namespace tarnwick::linux_text
