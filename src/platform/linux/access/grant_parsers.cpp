#include "platform/linux/access/grant_parsers.hpp"

#include <algorithm>
#include <regex>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// The JavaScript without its comments, each replaced by blanks so that every line keeps its
// number; quoted strings are kept whole ("http://" is no comment).
std::string withoutComments(std::string_view code) {
    std::string out(code);
    char quote = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quote) {
            if (c == '\\') {
                ++i;
            } else if (c == quote || c == '\n') {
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
            --i;
        }
    }
    return out;
}

std::int32_t lineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::int32_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::vector<std::string> matches(const std::string& block, const std::regex& pattern,
                                 std::string_view prefix) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        std::string value = std::string(prefix) + (*it)[2].str();
        if (std::find(found.begin(), found.end(), value) == found.end())
            found.push_back(std::move(value));
    }
    return found;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

}  // namespace

std::vector<PrivilegeGrant> polkitGrants(std::string_view rules) {
    static const std::regex kGroup(R"(isInGroup\s*\(\s*(["'])([^"']*)\1)");
    static const std::regex kUser(R"(subject\s*\.\s*user\s*===?\s*(["'])([^"']*)\1)");
    static const std::regex kAction(R"(action\s*\.\s*id\s*===?\s*(["'])([^"']*)\1)");
    constexpr std::string_view kYes = "polkit.Result.YES";
    const std::string code = withoutComments(rules);
    std::vector<PrivilegeGrant> grants;
    // Each rule runs from its addRule to the next rule of either kind.
    std::size_t start = code.find("polkit.addRule");
    while (start != std::string::npos) {
        const std::size_t next = std::min(code.find("polkit.addRule", start + 1),
                                          code.find("polkit.addAdminRule", start + 1));
        const std::string block =
            code.substr(start, next == std::string::npos ? next : next - start);
        if (const std::size_t yes = block.find(kYes); yes != std::string::npos) {
            PrivilegeGrant grant;
            grant.line = lineAt(code, start + yes);
            grant.who = matches(block, kGroup, "%");
            const auto users = matches(block, kUser, "");
            grant.who.insert(grant.who.end(), users.begin(), users.end());
            if (grant.who.empty()) grant.who.push_back("ALL");
            const auto actions = matches(block, kAction, "");
            grant.text = std::string(kYes) + " for " +
                         (actions.empty() ? std::string("every action") : joined(actions));
            grants.push_back(std::move(grant));
        }
        start = code.find("polkit.addRule", start + 1);
    }
    return grants;
}

std::vector<PrivilegeGrant> pklaGrants(std::string_view pkla) {
    std::vector<PrivilegeGrant> grants;
    PrivilegeGrant section;
    std::string action;
    std::vector<std::string> yes;
    const auto close = [&] {
        if (section.line > 0 && !yes.empty() && !section.who.empty()) {
            section.text = "Action=" + action + "; " + joined(yes);
            grants.push_back(std::move(section));
        }
        section = {};
        action.clear();
        yes.clear();
    };
    eachNumberedLine(pkla, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            close();
            section.line = number;
            return;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Action") {
            action = value;
        } else if ((key == "ResultAny" || key == "ResultInactive" || key == "ResultActive") &&
                   value == "yes") {
            yes.push_back(std::string(key) + "=yes");
        } else if (key == "Identity") {
            std::string_view rest = value;
            while (!rest.empty()) {
                const std::size_t end = rest.find(';');
                const std::string_view identity = trim(rest.substr(0, end));
                if (identity == "*" || identity.ends_with(":*")) {
                    section.who.push_back("ALL");
                } else if (identity.starts_with("unix-group:")) {
                    section.who.push_back("%" + std::string(identity.substr(11)));
                } else if (identity.starts_with("unix-user:")) {
                    section.who.push_back(std::string(identity.substr(10)));
                } else if (!identity.empty()) {
                    section.who.push_back(std::string(identity));
                }
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        }
    });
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
        if (!nopass || i >= words.size()) return;
        const std::string_view identity = words[i];
        grants.push_back({number,
                          {identity.starts_with(':') ? "%" + std::string(identity.substr(1))
                                                     : std::string(identity)},
                          std::string(line)});
    });
    return grants;
}

}  // namespace tarnwick::linux_text
