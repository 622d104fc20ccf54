/*
 * Checks that the script an interpreter was started with is found in its command line, whose
 * arguments are separated by zeros. A table pairs program and command line with the expected
 * script, and an empty string stands for none.
 */
#include "platform/linux/processes/interpreter_arguments.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::linux_text {
namespace {

using namespace std::string_literals;

TEST(InterpreterArguments, TheScriptAfterTheInterpretersOwnOptions) {
    // Options that take a value must consume it: after -u -W ignore -X dev comes job.py, and the
    // -c behind it belongs to the script. Inline code (-c, -e, also joined as in -uc), a module
    // (-m) or a lone - for standard input leaves no script to name, while -- lets a script's name
    // begin with a dash.
    const struct {
        const char* program;
        std::string cmdline;
        const char* script;
    } cases[] = {
        {"python3.11", "python3\0/dev/shm/.fontconfig/s.py\0--quiet"s, "/dev/shm/.fontconfig/s.py"},
        {"python3", "/usr/bin/python3\0-u\0-W\0ignore\0-X\0dev\0job.py\0-c\0x"s, "job.py"},
        {"python3", "python3\0-c\0import os\0/tmp/x.py"s, ""},
        {"python3", "python3\0-uc\0print(1)"s, ""},
        {"python3", "python3\0-m\0http.server"s, ""},
        {"python3", "python3\0--\0-odd.py"s, "-odd.py"},
        {"python3", "python3\0-"s, ""},
        {"perl", "perl\0-w\0-I/opt/lib\0/var/tmp/.p/bot.pl"s, "/var/tmp/.p/bot.pl"},
        {"perl5.36.0", "perl\0-e\0print 1"s, ""},
        {"bash", "bash\0-o\0pipefail\0--rcfile\0/etc/r\0./run.sh\0a"s, "./run.sh"},
        {"dash", "sh\0-c\0/tmp/x"s, ""},
        {"node", "node\0--require\0/opt/hook.js\0--inspect=0\0/srv/app/main.js"s,
         "/srv/app/main.js"},
        {"php8.2", "php\0-d\0x=1\0-f\0/var/www/.x.php"s, "/var/www/.x.php"},
        {"ruby3.1", "ruby\0-I\0lib\0-e\0puts 1"s, ""},
        {"lua5.4", "lua\0-l\0socket\0/tmp/a.lua"s, "/tmp/a.lua"},
        // Not an interpreter, or a name that only begins like one.
        {"sleep", "sleep\0/tmp/1000"s, ""},
        {"pythonic", "pythonic\0/tmp/a.py"s, ""},
        {"python3", "python3"s, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interpreterScript(c.program, c.cmdline), c.script)
            << c.program << " " << c.cmdline;
}

}  // namespace
}  // namespace tarnwick::linux_text
