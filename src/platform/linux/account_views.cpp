/*
 * Collects the names of the passwd text in a set and runs the shadow lines past it, with views
 * into the two texts until a name is put in the result.
 */
#include "platform/linux/account_views.hpp"

#include <set>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// The first colon-separated field of a line.
std::string_view nameOf(std::string_view line) {
    // Without a colon, find gives npos and the whole line is the name.
    return line.substr(0, line.find(':'));
}

}  // namespace

std::vector<std::string> namesOnlyInShadow(std::string_view passwd, std::string_view shadow) {
    std::set<std::string_view> listed;
    bool imports = false;
    eachLine(passwd, [&](std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        if (line.front() == '+' || line.front() == '-') imports = true;
        listed.insert(nameOf(line));
    });
    if (imports) return {};
    std::vector<std::string> hidden;
    std::set<std::string_view> named;
    eachLine(shadow, [&](std::string_view line) {
        if (line.empty() || line.front() == '#' || line.find(':') == std::string_view::npos) return;
        const std::string_view name = nameOf(line);
        // The second set keeps a name repeated in the shadow text from being reported twice.
        if (!name.empty() && !listed.contains(name) && named.insert(name).second)
            hidden.emplace_back(name);
    });
    return hidden;
}

}  // namespace tarnwick::linux_text
