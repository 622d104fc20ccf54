/*
 * Turns configuration texts already in memory into lists of owned strings, opening no file and
 * keeping no state between calls. Each parser walks its text line by line and skips lines that
 * give it nothing, so unusable input shows only as missing entries, never as an error. The search
 * path drops repeated folders, while the sysctl and loader parsers keep repeats with their line
 * numbers.
 */
#include "platform/linux/kernel/system_config_parsers.hpp"

#include <algorithm>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

// Strips one matching pair of quotes; the size test keeps a lone quote from counting as both ends.
// The result still points into the caller's text.
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The list is shared between calls, so the first mention fixes a folder's place: "/bin:/sbin" then
// "/sbin:/opt" gives /bin, /sbin, /opt.
void addFolders(std::string_view list, std::vector<std::string>& folders) {
    while (true) {
        const std::size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (folder.starts_with('/') &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.emplace_back(folder);
        // Tested only after the folder is handled, so the last one, which no colon follows, is
        // kept too.
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<std::string> searchPathFolders(std::string_view loginDefs,
                                           std::string_view environment) {
    std::vector<std::string> folders;
    eachLine(loginDefs, [&](std::string_view raw) {
        std::string_view line = trim(raw);
        const std::string_view key = nextField(line);
        if (key != "ENV_PATH" && key != "ENV_SUPATH") return;
        std::string_view value = nextField(line);
        if (value.starts_with("PATH=")) value.remove_prefix(5);
        addFolders(value, folders);
    });
    eachLine(environment, [&](std::string_view raw) {
        std::string_view line = trim(raw);
        if (line.starts_with("export ")) line = trim(line.substr(7));
        if (!line.starts_with("PATH=")) return;
        // Quotes must go before the split: in "/bin:/sbin" with its quotes left on, the first
        // entry would not start with a slash and would be lost.
        addFolders(unquoted(line.substr(5)), folders);
    });
    return folders;
}

std::vector<SysctlAssignment> sysctlAssignments(std::string_view text) {
    std::vector<SysctlAssignment> assignments;
    eachNumberedLine(text, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        std::string_view name = trim(line.substr(0, equals));
        if (name.starts_with('-')) name = trim(name.substr(1));
        if (name.empty()) return;
        std::string dotted(name);
        // With a slash first, the name is a path below /proc/sys: its dots and slashes swap.
        if (dotted.find_first_of("./") != std::string::npos &&
            dotted[dotted.find_first_of("./")] == '/') {
            // One pass swaps both characters, so "net/eth0.1/x" becomes "net.eth0/1.x"; two
            // replacements in turn would merge them.
            for (char& c : dotted)
                c = c == '/' ? '.' : c == '.' ? '/' : c;
        }
        assignments.push_back(
            {number, std::move(dotted), std::string(trim(line.substr(equals + 1)))});
    });
    return assignments;
}

LoaderConfiguration loaderConfiguration(std::string_view text) {
    LoaderConfiguration configuration;
    eachNumberedLine(text, [&](std::int32_t number, std::string_view line) {
        line = trim(line.substr(0, line.find('#')));
        // nextField consumes its argument, so a copy is read and the folder scan below still has
        // the whole line.
        std::string_view rest = line;
        const std::string_view first = nextField(rest);
        if (first == "include") {
            for (std::string_view pattern = nextField(rest); !pattern.empty();
                 pattern = nextField(rest))
                configuration.includes.push_back({number, std::string(pattern)});
            return;
        }
        if (first == "hwcap") return;
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t end = line.find_first_of(" \t:,", at);
            // Without a separator, end - at is still huge and substr stops at the line's end. In
            // "/a, /b" the blank after the comma gives an empty piece, which is skipped.
            const std::string_view folder = line.substr(at, end - at);
            if (!folder.empty()) configuration.folders.push_back({number, std::string(folder)});
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
    });
    return configuration;
}

}  // namespace tarnwick::linux_text
