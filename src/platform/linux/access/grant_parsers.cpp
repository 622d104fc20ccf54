/*
 * Turns the text of polkit rules, .pkla files and doas.conf into PrivilegeGrant entries, in the
 * order the text gives them. The polkit path blanks out comments, cuts the script into blocks at
 * each "polkit.add" and scans each block for quoted names. The .pkla path gathers key lines into a
 * section that is judged when the next header or the end of the text closes it, while the doas
 * path judges each rule line by itself. All three write a group as "%name", so that a caller can
 * read their results alike.
 */
#include "platform/linux/access/grant_parsers.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// The JavaScript without its comments, each replaced by blanks so that every line keeps its
// number; quoted strings are kept whole ("http://" is no comment).
std::string withoutComments(std::string_view code) {
    // The copy is edited in place and never changes length, so offsets and newlines match the
    // input.
    std::string out(code);
    char quote = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quote) {
            if (c == '\\') {
                // The escaped character is skipped, so that \" does not end the string; an escaped
                // newline keeps the string open too.
                ++i;
            } else if (c == quote || c == '\n') {
                // A newline ends a string as well, so one stray quote cannot hide the comments on
                // the lines that follow. This holds for backquotes too.
                quote = 0;
            }
        } else if (c == '"' || c == '\'' || c == '`') {
            quote = c;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            const std::size_t end = out.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i) {
                if (out[i] != '\n') out[i] = ' ';
            }
            // The loop above stops one past the comment and the outer loop steps on again; without
            // this step back the character after the comment would go unchecked, even if it opens
            // a string.
            --i;
        }
    }
    return out;
}

// The quoted strings that follow each place where the words come in order, blanks allowed
// between them ("isInGroup ( 'x'", "subject.user === \"x\""), each once. A scan, not a regular
// expression: a hostile file's length sets no depth of recursion.
std::vector<std::string> quotedAfter(std::string_view block,
                                     std::initializer_list<std::string_view> words) {
    std::vector<std::string> found;
    std::set<std::string, std::less<>> seen;
    // The list of words must not be empty: its first word drives the search, and its last is read
    // below.
    const std::string_view first = *words.begin();
    const auto skipBlanks = [&](std::size_t& at) {
        while (at < block.size() && std::isspace(static_cast<unsigned char>(block[at])))
            ++at;
    };
    for (std::size_t start = block.find(first); start != std::string_view::npos;
         start = block.find(first, start + 1)) {
        std::size_t at = start;
        bool matched = true;
        for (const std::string_view word : words) {
            skipBlanks(at);
            // The words must follow each other with nothing but blanks between: "subject.username
            // ==" fails at "==", because "name" stands there, and so does "subject.user != ".
            if (block.substr(at, word.size()) != word) {
                matched = false;
                break;
            }
            at += word.size();
        }
        if (!matched) continue;
        // "===" compares as "==" does here.
        if (words.end()[-1] == "==" && at < block.size() && block[at] == '=') ++at;
        skipBlanks(at);
        // A comparison with a variable has no quote here and adds no name.
        if (at >= block.size() || (block[at] != '"' && block[at] != '\'')) continue;
        const std::size_t end = block.find(block[at], at + 1);
        if (end == std::string_view::npos) continue;
        std::string value(block.substr(at + 1, end - at - 1));
        // The set tells whether the value is new, while the vector keeps the order of first
        // appearance.
        if (seen.insert(value).second) found.push_back(std::move(value));
    }
    return found;
}

// The text after a prefix, built by appending: GCC 12 warns falsely of an overlap (-Wrestrict)
// where a text is inserted at the front.
std::string withPrefix(std::string_view prefix, std::string_view text) {
    std::string out(prefix);
    out += text;
    return out;
}

std::vector<std::string> prefixed(std::vector<std::string> names, std::string_view prefix) {
    for (auto& name : names)
        name = withPrefix(prefix, name);
    return names;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

}  // namespace

std::vector<PrivilegeGrant> polkitGrants(std::string_view rules) {
    constexpr std::string_view kYes = "polkit.Result.YES";
    // Shorter than "polkit.addRule" on purpose: "polkit.addAdminRule" matches too and so ends the
    // block of the rule before it, though it makes no grant itself.
    constexpr std::string_view kAdd = "polkit.add";
    const std::string text = withoutComments(rules);
    const std::string_view code = text;
    std::vector<PrivilegeGrant> grants;
    // Each rule runs from its polkit.addRule to the next rule of either kind; lines are counted
    // on as the rules go, so that the whole is read once.
    std::int32_t line = 1;
    std::size_t counted = 0;
    for (std::size_t start = code.find(kAdd); start != std::string_view::npos;) {
        const std::size_t next = code.find(kAdd, start + kAdd.size());
        // For the last rule next is npos, and substr cuts the oversized length to the end of the
        // text.
        const std::string_view block = code.substr(start, next - start);
        const std::size_t yes = block.find(kYes);
        if (block.starts_with("polkit.addRule") && yes != std::string_view::npos) {
            line += static_cast<std::int32_t>(
                std::count(code.begin() + static_cast<std::ptrdiff_t>(counted),
                           code.begin() + static_cast<std::ptrdiff_t>(start + yes), '\n'));
            counted = start + yes;
            PrivilegeGrant grant;
            grant.line = line;
            // isInGroup("wheel") becomes "%wheel", which keeps a group apart from an account of
            // the same name.
            grant.who = prefixed(quotedAfter(block, {"isInGroup", "("}), "%");
            const auto users = quotedAfter(block, {"subject", ".", "user", "=="});
            grant.who.insert(grant.who.end(), users.begin(), users.end());
            // This must come after both scans, as a rule that names just users would otherwise be
            // given to everyone.
            if (grant.who.empty()) grant.who.push_back("ALL");
            const auto actions = quotedAfter(block, {"action", ".", "id", "=="});
            grant.text = std::string(kYes) + " for " +
                         (actions.empty() ? std::string("every action") : joined(actions));
            grants.push_back(std::move(grant));
        }
        start = next;
    }
    return grants;
}

std::vector<PrivilegeGrant> pklaGrants(std::string_view pkla) {
    std::vector<PrivilegeGrant> grants;
    PrivilegeGrant section;
    std::string action;
    std::vector<std::string> yes;
    // Ends the section being gathered. It becomes a grant if it had a header, at least one "yes"
    // answer and an identity; in every case the state is cleared, so that nothing carries over
    // into the next section.
    const auto close = [&] {
        // The line stays 0 until a header is seen, so keys that stand before the first header make
        // no grant.
        if (section.line > 0 && !yes.empty() && !section.who.empty()) {
            section.text = "Action=" + action + "; " + joined(yes);
            grants.push_back(std::move(section));
        }
        // Assigned anew because the section may just have been moved from.
        section = {};
        action.clear();
        yes.clear();
    };
    eachNumberedLine(pkla, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            // The old section must be closed before the new line number is set, or its grant would
            // carry the wrong line.
            close();
            section.line = number;
            return;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Action") {
            // A repeated Action replaces the one before it, whereas "yes" answers and identities
            // add up.
            action = value;
        } else if ((key == "ResultAny" || key == "ResultInactive" || key == "ResultActive") &&
                   value == "yes") {
            yes.push_back(std::string(key) + "=yes");
        } else if (key == "Identity") {
            std::string_view rest = value;
            while (!rest.empty()) {
                const std::size_t end = rest.find(';');
                const std::string_view identity = trim(rest.substr(0, end));
                // Tested before the prefixes, since "unix-group:*" would otherwise come out as a
                // group named "%*".
                if (identity == "*" || identity.ends_with(":*")) {
                    section.who.push_back("ALL");
                } else if (identity.starts_with("unix-group:")) {
                    // "unix-group:" is 11 characters long and "unix-user:" below is 10, so
                    // "unix-group:wheel;unix-user:bob" gives "%wheel" and "bob".
                    section.who.push_back(withPrefix("%", identity.substr(11)));
                } else if (identity.starts_with("unix-user:")) {
                    section.who.push_back(std::string(identity.substr(10)));
                } else if (!identity.empty()) {
                    // An identity of another kind is kept as written, so that its grant still
                    // appears.
                    section.who.push_back(std::string(identity));
                }
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        }
    });
    // No header follows the last section, so it is closed here.
    close();
    return grants;
}

std::vector<PrivilegeGrant> doasGrants(std::string_view configuration) {
    std::vector<PrivilegeGrant> grants;
    eachJoinedLine(configuration, [&](std::int32_t number, std::string_view raw) {
        const std::string_view line = trim(raw.substr(0, raw.find('#')));
        std::vector<std::string_view> words = fields(line);
        if (words.empty() || words.front() != "permit") return;
        bool nopass = false;
        // Word 0 is "permit". The loop walks the options and stops at the first word that is none
        // of them, the identity: in "permit nopass :wheel" it stops at index 2.
        std::size_t i = 1;
        for (; i < words.size(); ++i) {
            if (words[i] == "nopass") {
                nopass = true;
            } else if (words[i] == "setenv") {
                // setenv { VAR=value ... } holds words of its own.
                while (i < words.size() && !words[i].ends_with('}'))
                    ++i;
            } else if (words[i] != "nolog" && words[i] != "persist" && words[i] != "keepenv" &&
                       !words[i].starts_with('{')) {
                break;
            }
        }
        // A rule without an identity grants nothing here. When the braces are never closed, i ends
        // one past words.size(), which is why the test is >= and not ==.
        if (!nopass || i >= words.size()) return;
        const std::string_view identity = words[i];
        grants.push_back({number,
                          {identity.starts_with(':') ? withPrefix("%", identity.substr(1))
                                                     : std::string(identity)},
                          std::string(line)});
    });
    return grants;
}

}  // namespace tarnwick::linux_text
