/*
 * Checks the parsers that pull automatically run commands out of apt and dpkg configuration,
 * binfmt_misc registrations and Python's .pth files. Literal texts go in, and pairs reduces the
 * results to line and command for an ordered comparison, so a decoy wrongly accepted fails just as
 * a missed hook does.
 */
#include "platform/linux/startup/hook_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

using Commands = std::vector<std::pair<std::int32_t, std::string>>;

Commands pairs(const std::vector<NumberedCommand>& commands) {
    Commands out;
    for (const auto& c : commands)
        out.emplace_back(c.line, c.command);
    return out;
}

TEST(HookParsers, AptHooksInEveryFormOfAptsGrammar) {
    EXPECT_EQ(pairs(aptHookCommands(
                  "// Debian's own hook\n"
                  "DPkg::Post-Invoke { \"rm -f /var/cache/apt/archives/*.deb || true\"; };\n"
                  "APT::Update::Post-Invoke-Success {\"/usr/bin/test -e /x && /usr/bin/x\";};\n"
                  "dpkg::pre-invoke:: \"/var/tmp/.u/hook\";\n"
                  "#clear DPkg::Post-Invoke\n"
                  "/* DPkg::Pre-Invoke { \"/commented/out\"; };\n"
                  "*/\n"
                  "APT {\n"
                  "  Update {\n"
                  "    Pre-Invoke { \"/opt/.a/sync\"; \"/opt/.a/two\"; };\n"
                  "  };\n"
                  "  Get::Assume-Yes \"true\";\n"
                  "};\n"
                  "DPkg::Pre-Install-Pkgs {\"/usr/sbin/dpkg-preconfigure --apt || true\";};\n"
                  "Acquire::http::Proxy \"http://proxy:3128\";\n")),
              (Commands{{2, "rm -f /var/cache/apt/archives/*.deb || true"},
                        {3, "/usr/bin/test -e /x && /usr/bin/x"},
                        {4, "/var/tmp/.u/hook"},
                        {10, "/opt/.a/sync"},
                        {10, "/opt/.a/two"},
                        {14, "/usr/sbin/dpkg-preconfigure --apt || true"}}));
    // A quoted value is not enough; the name has to be that of a hook.
    EXPECT_TRUE(aptHookCommands("APT::Periodic::Update-Package-Lists \"1\";\n").empty());
}

// The name ends at a blank or an equals sign, and quotes around the value are removed. It must
// match whole, so post-invoker is passed over, and post-invoke without a value gives no entry.
TEST(HookParsers, DpkgHooksAsDpkgReadsItsConfiguration) {
    EXPECT_EQ(
        pairs(dpkgHookCommands("# dpkg.cfg\n"
                               "force-confold\n"
                               "log /var/log/dpkg.log\n"
                               "post-invoke=/usr/local/sbin/.sync --quiet\n"
                               "  pre-invoke \"/opt/.a/run\"\n"
                               "status-logger = logger -t dpkg\n"
                               "#post-invoke=/commented/out\n"
                               "post-invoke\n"
                               "post-invoker=/not/a/hook\n")),
        (Commands{
            {4, "/usr/local/sbin/.sync --quiet"}, {5, "/opt/.a/run"}, {6, "logger -t dpkg"}}));
}

// A registration's first character is its own delimiter, here : or |, and the interpreter is the
// sixth field after it. Empty fields count: the second handler leaves offset and mask blank. A
// record with too few fields is dropped.
TEST(HookParsers, BinfmtHandlersOfConfigurationAndOfTheKernel) {
    EXPECT_EQ(pairs(binfmtCommands(
                  "# qemu\n"
                  ";comment\n"
                  ":qemu-arm:M::\\x7fELF\\x01:\\xff\\xff:/usr/libexec/qemu-binfmt/arm:OCF\n"
                  "|py|E||py||/var/tmp/.p/run|\n"
                  ":broken:M\n")),
              (Commands{{3, "/usr/libexec/qemu-binfmt/arm"}, {4, "/var/tmp/.p/run"}}));
    // The kernel's text for a registered entry names the interpreter after a keyword, so the
    // result carries that line's number, 2.
    EXPECT_EQ(pairs(binfmtEntryCommands("enabled\ninterpreter /usr/local/bin/runner\nflags: F\n"
                                        "offset 0\nmagic 7f454c46\n")),
              (Commands{{2, "/usr/local/bin/runner"}}));
    EXPECT_TRUE(binfmtEntryCommands("enabled\n").empty());
}

// Python runs a .pth line that starts with import and a space or tab; other lines are paths. The
// indented import and importlib therefore stay out. The carriage return is not part of the
// command.
TEST(HookParsers, PthLinesThatPythonRunsAsCode) {
    EXPECT_EQ(pairs(pthImportLines("# a comment\n"
                                   "/opt/extra/modules\n"
                                   "import os; os.system('/x')\r\n"
                                   "  import sys\n"
                                   "importlib\n"
                                   "import\tsite\n")),
              (Commands{{3, "import os; os.system('/x')"}, {6, "import\tsite"}}));
}

}  // namespace
}  // namespace tarnwick::linux_text
