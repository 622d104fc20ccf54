#pragma once

// Pure parsers of the lists by which a Linux host starts code by itself beyond cron tables and
// unit files (trace_parsers.hpp): anacron's table, XDG autostart entries, udev rules, modprobe's
// install and remove lines, the module lists of modules-load.d and the kernel's own module
// index. Tests feed them literal text.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick::linux_text {

// The commands of /etc/anacrontab: "PERIOD DELAY JOB-ID COMMAND" lines; variable lines and
// comments run nothing.
std::vector<NumberedCommand> anacronCommands(std::string_view table);
// The Exec= commands of a desktop entry's [Desktop Entry] group (an XDG autostart file).
std::vector<NumberedCommand> desktopCommands(std::string_view entry);
// The programs udev rules run: the values of RUN, PROGRAM and IMPORT{program} keys (RUN{builtin}
// and the other IMPORT kinds run none). Lines ending in a backslash go on in the next.
std::vector<NumberedCommand> udevCommands(std::string_view rules);
// The commands of modprobe.d's "install MODULE COMMAND" and "remove MODULE COMMAND" lines.
std::vector<NumberedCommand> modprobeCommands(std::string_view configuration);
// The module names of a modules-load.d file (or /etc/modules): one a line, "#" and ";" start
// comments. Each as the kernel knows it ("-" and "_" are the same to it: written with "_").
std::vector<NumberedCommand> loadedModuleNames(std::string_view list);
// The names of the modules a kernel has, from its modules.dep (or modules.builtin) text: the
// file name of each module path without its ".ko" and compression suffix, with "_" for "-".
void addKernelModules(std::string_view index, std::set<std::string>& modules);
std::string kernelModuleName(std::string_view name);

}  // namespace tarnwick::linux_text
