#pragma once

// Pure parsers of the files the system reads into processes' environments, for the dynamic
// loader's variables they set: pam_env's files, systemd's environment.d, its managers' default
// environments and a unit's Environment= and EnvironmentFile= lines, and the shell-style files
// init scripts source. Tests
// feed them literal text.

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick::linux_text {

// How a file writes its variables.
enum class EnvironmentSyntax {
    // "NAME=VALUE" lines, "export " allowed before, the value perhaps quoted: /etc/environment,
    // environment.d, a unit's EnvironmentFile, /etc/default's files.
    Assignments,
    // pam_env.conf's "NAME [DEFAULT=[VALUE]] [OVERRIDE=[VALUE]]" (~/.pam_environment too).
    PamEnv,
};

// The loader's variables (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH) the file sets, each as
// "NAME=VALUE" with its quotes taken off, at the line that sets it.
std::vector<NumberedCommand> loaderSettings(std::string_view text, EnvironmentSyntax syntax);
// The same for a unit's Environment= lines ("Environment=A=1 \"LD_PRELOAD=/x y\"").
std::vector<NumberedCommand> unitLoaderSettings(std::string_view unit);
// The same for a service manager's DefaultEnvironment= and ManagerEnvironment= lines
// (system.conf, user.conf and their .conf.d folders): what every unit, or the manager, gets.
std::vector<NumberedCommand> managerLoaderSettings(std::string_view configuration);
// The files a unit's EnvironmentFile= lines name, without the "-" that lets one be missing;
// only absolute paths (a specifier such as %h is the manager's to expand).
std::vector<NumberedCommand> unitEnvironmentFiles(std::string_view unit);
// The files and folders a "NAME=VALUE" loader setting names: its absolute entries, split as the
// loader splits them (colons, and blanks too for LD_PRELOAD); a bare name or one built from a
// variable ("$LIB", "${X}") names nothing here.
std::vector<std::string> loaderSettingPaths(std::string_view setting);

}  // namespace tarnwick::linux_text
