#pragma once

// Pure parsers of the lists by which a package manager and the kernel start code on a host's
// behalf: APT's and dpkg's hooks and binfmt_misc's handlers. Tests feed them literal text.

#include <string_view>
#include <vector>

#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick::linux_text {

// The commands APT runs around its work, as APT's configuration grammar gives them ("NAME
// VALUE;", "NAME { VALUE; ... };", scopes nested by braces or written "A::B", "//", "/* */" and
// "#" lines as comments): every value of an option whose last part is Pre-Invoke, Post-Invoke,
// Post-Invoke-Success or Pre-Install-Pkgs, in any case (DPkg::Post-Invoke,
// APT::Update::Pre-Invoke and the like), each with the line its value starts on.
std::vector<NumberedCommand> aptHookCommands(std::string_view configuration);
// The commands dpkg itself runs, from a dpkg.cfg file read as dpkg reads it: an option a line,
// named as on the command line without its dashes, its value after blanks or "=" (a pair of
// double quotes around it dropped), "#" lines as comments; the values of pre-invoke, post-invoke
// and status-logger.
std::vector<NumberedCommand> dpkgHookCommands(std::string_view configuration);
// The interpreters of a binfmt.d file's ":NAME:TYPE:OFFSET:MAGIC:MASK:INTERPRETER:FLAGS" lines
// (the first character is the separator; "#" and ";" lines are comments).
std::vector<NumberedCommand> binfmtCommands(std::string_view configuration);
// The lines of a Python .pth file that Python runs as code at every start: those beginning
// "import " or "import" and a tab (every other line names a folder for the module path).
std::vector<NumberedCommand> pthImportLines(std::string_view pth);
// The interpreter of a live /proc/sys/fs/binfmt_misc entry ("interpreter PATH").
std::vector<NumberedCommand> binfmtEntryCommands(std::string_view entry);

}  // namespace tarnwick::linux_text
