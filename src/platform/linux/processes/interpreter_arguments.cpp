#include "platform/linux/processes/interpreter_arguments.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tarnwick::linux_text {
namespace {

// An interpreter family's options, as its manual gives them: those that run code given inline
// or a module by name (no script file then), those whose value is the next argument, and the
// one that names the script itself (php -f).
struct Family {
    std::vector<std::string_view> names;
    std::vector<std::string_view> inlineCode;
    std::vector<std::string_view> takesValue;
    std::string_view scriptOption;
};

const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {{"python", "python2", "python3", "pypy", "pypy3"}, {"-c", "-m"}, {"-W", "-X", "-Q"}, {}},
        {{"perl"}, {"-e", "-E"}, {}, {}},
        {{"ruby"}, {"-e"}, {"-I", "-r", "-C", "-E"}, {}},
        {{"node", "nodejs"},
         {"-e", "--eval", "-p", "--print"},
         {"-r", "--require", "--import", "--loader", "--experimental-loader"},
         {}},
        {{"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "yash"},
         {"-c", "-s"},
         {"-o", "+o", "-O", "+O", "--rcfile", "--init-file"},
         {}},
        {{"php"}, {"-r"}, {"-c", "-d", "-z"}, "-f"},
        {{"lua", "luajit"}, {"-e"}, {"-l"}, {}},
    };
    return all;
}

// "python3.11" belongs to "python3" and "python"; "perl5.36.0" to "perl".
bool ofFamily(std::string_view program, std::string_view name) {
    if (!program.starts_with(name)) return false;
    const std::string_view version = program.substr(name.size());
    return std::all_of(version.begin(), version.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
}

bool listed(const std::vector<std::string_view>& options, std::string_view argument) {
    return std::find(options.begin(), options.end(), argument) != options.end();
}

}  // namespace

std::string interpreterScript(std::string_view program, std::string_view cmdline) {
    const auto family = std::find_if(families().begin(), families().end(), [&](const Family& f) {
        return std::any_of(f.names.begin(), f.names.end(),
                           [&](std::string_view n) { return ofFamily(program, n); });
    });
    if (family == families().end()) return {};
    std::vector<std::string_view> arguments;
    while (!cmdline.empty()) {
        const std::size_t end = cmdline.find('\0');
        arguments.push_back(cmdline.substr(0, end));
        if (end == std::string_view::npos) break;
        cmdline.remove_prefix(end + 1);
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        if (a == "--") return i + 1 < arguments.size() ? std::string(arguments[i + 1]) : "";
        if (a.empty() || a == "-") return {};
        if (a.front() != '-' && a.front() != '+') return std::string(a);
        if (!family->scriptOption.empty() && a == family->scriptOption)
            return i + 1 < arguments.size() ? std::string(arguments[i + 1]) : "";
        // An inline option, alone or as the last of a cluster of single letters ("-uc").
        const bool cluster = a.size() > 2 && a[1] != '-';
        if (listed(family->inlineCode, a) ||
            (cluster && listed(family->inlineCode, std::string("-") + a.back())))
            return {};
        if (listed(family->takesValue, a)) ++i;
    }
    return {};
}

}  // namespace tarnwick::linux_text
