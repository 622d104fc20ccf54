#pragma once

// Which file an interpreter runs, read from its command line as the interpreter reads its own
// options: the script is judged like a program.

#include <string>
#include <string_view>

namespace tarnwick::linux_text {

// The script that a process running this interpreter program (its file name: "python3.11",
// "bash") runs, given its command line (/proc/PID/cmdline, arguments separated by NUL): the
// first argument after the interpreter's options, skipping the values those options take.
// Empty when the program is no interpreter this knows, or when it runs code given inline (-c,
// -e), a module by name (-m), or its standard input.
std::string interpreterScript(std::string_view program, std::string_view cmdline);

}  // namespace tarnwick::linux_text
