/*
 * Turns the text of start-up lists into commands or module names, each paired with the number of
 * its line, so that a finding can point back into its file. The callers pass the text in, and
 * nothing here opens a file. Each parser walks the lines through a helper of text_scan.hpp, takes
 * fields off the front of a line and keeps what is left as the command. A line that does not have
 * the expected shape is passed over without an error. Module names go through one spelling, so
 * that names from a configuration and from the kernel's index can be compared.
 */
#include "platform/linux/startup/startup_parsers.hpp"

#include <algorithm>
#include <cstring>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

bool isComment(std::string_view line) {
    return line.empty() || line.front() == '#' || line.front() == ';';
}

// A "NAME=value" line that sets a variable (anacron's "SHELL=/bin/sh").
bool setsVariable(std::string_view line) {
    // With no blank in the line, find_first_of gives npos, the largest value, so "SHELL=/bin/sh"
    // still passes the last test. In "7 25 job A=1 /x" the blank at 1 comes before the "=", so the
    // line stays a job.
    const std::size_t equals = line.find('=');
    const std::size_t blank = line.find_first_of(" \t");
    return equals != std::string_view::npos && equals > 0 && equals < blank;
}

// The keys of a udev rule that run a program.
bool runsProgram(std::string_view key) {
    return key == "RUN" || key == "PROGRAM" || key == "RUN{program}" || key == "IMPORT{program}";
}

}  // namespace

std::vector<NumberedCommand> anacronCommands(std::string_view table) {
    std::vector<NumberedCommand> commands;
    eachNumberedLine(table, [&](std::int32_t number, std::string_view line) {
        if (isComment(line) || setsVariable(line)) return;
        // Period, delay and job name are dropped: "1 5 cron.daily run-parts /etc/cron.daily"
        // leaves "run-parts /etc/cron.daily". A line that ends within these three runs nothing.
        for (int i = 0; i < 3; ++i) {
            if (nextField(line).empty()) return;
        }
        line = trim(line);
        if (!line.empty()) commands.push_back({number, std::string(line)});
    });
    return commands;
}

std::vector<NumberedCommand> desktopCommands(std::string_view entry) {
    std::vector<NumberedCommand> commands;
    bool inEntry = false;
    eachNumberedLine(entry, [&](std::int32_t number, std::string_view line) {
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
            return;
        }
        // The prefix is only a quick first test. The trimmed key must then be "Exec" itself, so
        // "Exec = /x" counts and "ExecOther=/x" does not.
        if (!inEntry || !line.starts_with("Exec")) return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "Exec") return;
        const std::string_view command = trim(line.substr(equals + 1));
        if (!command.empty()) commands.push_back({number, std::string(command)});
    });
    return commands;
}

std::vector<NumberedCommand> udevCommands(std::string_view rules) {
    std::vector<NumberedCommand> commands;
    eachJoinedLine(rules, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        // KEY{attr}OP"value", pairs separated by commas; the value's quotes are the rule's own.
        std::size_t at = 0;
        // One pair is taken per turn. For RUN+="/bin/x" the operator search stops at the "+",
        // which leaves the key RUN, the operator "+=" and the value /bin/x; the next turn starts
        // after the closing quote. A pair that is cut short ends the line, but commands already
        // found in it are kept.
        while (at < line.size()) {
            while (at < line.size() && (line[at] == ',' || line[at] == ' ' || line[at] == '\t'))
                ++at;
            // An attribute in braces may hold any of the operators' characters.
            std::size_t operatorAt = line.find_first_of("{=!+-:", at);
            if (operatorAt != std::string_view::npos && line[operatorAt] == '{') {
                const std::size_t closeBrace = line.find('}', operatorAt);
                if (closeBrace == std::string_view::npos) return;
                operatorAt = line.find_first_of("=!+-:", closeBrace);
            }
            if (operatorAt == std::string_view::npos) return;
            const std::string_view key = trim(line.substr(at, operatorAt - at));
            const std::size_t open = line.find('"', operatorAt);
            if (open == std::string_view::npos) return;
            const std::size_t close = line.find('"', open + 1);
            if (close == std::string_view::npos) return;
            const std::string_view op = trim(line.substr(operatorAt, open - operatorAt));
            // Matches ("==", "!=") test a value; assignments ("=", "+=", ":=") set one.
            const bool assigns = op == "=" || op == "+=" || op == ":=";
            const std::string_view value = line.substr(open + 1, close - open - 1);
            if (assigns && runsProgram(key) && !value.empty())
                commands.push_back({number, std::string(value)});
            at = close + 1;
        }
    });
    return commands;
}

std::vector<NumberedCommand> modprobeCommands(std::string_view configuration) {
    std::vector<NumberedCommand> commands;
    eachJoinedLine(configuration, [&](std::int32_t number, std::string_view line) {
        std::string_view rest = line;
        const std::string_view keyword = nextField(rest);
        if (keyword != "install" && keyword != "remove") return;
        // The module name is required but not kept: "install usb-storage /bin/true" gives
        // "/bin/true".
        if (nextField(rest).empty()) return;
        rest = trim(rest);
        if (!rest.empty()) commands.push_back({number, std::string(rest)});
    });
    return commands;
}

std::string kernelModuleName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

std::vector<NumberedCommand> loadedModuleNames(std::string_view list) {
    std::vector<NumberedCommand> names;
    eachNumberedLine(list, [&](std::int32_t number, std::string_view line) {
        if (isComment(line)) return;
        // /etc/modules allows arguments after the name.
        const std::string_view name = nextField(line);
        if (!name.empty()) names.push_back({number, kernelModuleName(name)});
    });
    return names;
}

void addKernelModules(std::string_view index, std::set<std::string>& modules) {
    // Adds to the caller's set, so the texts of several indexes can be gathered in one. A line
    // without a colon is taken whole as a path.
    eachLine(index, [&](std::string_view line) {
        // "kernel/fs/ext4/ext4.ko.xz: kernel/lib/crc16.ko.xz"
        const std::string_view path = line.substr(0, line.find(':'));
        // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is then the
        // name.
        std::string_view name = path.substr(path.rfind('/') + 1);
        // Cutting at ".ko" drops the compression suffix with it: "usb-storage.ko.xz" becomes
        // "usb_storage". A name with nothing before ".ko" is no module.
        const std::size_t ko = name.find(".ko");
        if (ko == std::string_view::npos || ko == 0) return;
        modules.insert(kernelModuleName(name.substr(0, ko)));
    });
}

}  // namespace tarnwick::linux_text
