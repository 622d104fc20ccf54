/*
 * Checks the parsers that pull commands and module names out of start-up configuration text. Most
 * take a whole file's text and return commands with their line numbers, so one table of cases
 * drives them all through a shared function pointer type. The module index parser instead adds
 * names to a set that its caller owns.
 */
#include "platform/linux/startup/startup_parsers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::linux_text {
namespace {

// Joins line and command into one string, so that a failed comparison prints both readably.
std::vector<std::string> numbered(const std::vector<NumberedCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& [line, command] : commands)
        out.push_back(std::to_string(line) + ": " + command);
    return out;
}

using Lines = std::vector<std::string>;

TEST(StartupParsers, EachMechanismsCommandsFromItsOwnText) {
    struct Case {
        const char* name;
        std::vector<NumberedCommand> (*parse)(std::string_view);
        const char* text;
        Lines expected;
    };
    const Case cases[] = {
        {"anacrontab: variables and comments run nothing",
         anacronCommands,
         "SHELL=/bin/sh\n"
         "# period delay job-identifier command\n"
         "1\t5\tcron.daily\trun-parts --report /etc/cron.daily\n"
         "@monthly 15 cron.monthly /var/tmp/.m/run\n"
         "7 10\n",
         {"3: run-parts --report /etc/cron.daily", "4: /var/tmp/.m/run"}},
        {"desktop entry: only the [Desktop Entry] group's Exec",
         desktopCommands,
         "[Desktop Entry]\nType=Application\nExec=/home/u/.cache/upd --quiet\nTryExec=/x\n"
         "[Desktop Action New]\nExec=/usr/bin/other\n",
         {"3: /home/u/.cache/upd --quiet"}},
        {"udev: RUN, PROGRAM and IMPORT{program} assignments, not matches or builtins",
         udevCommands,
         "# comment RUN+=\"/tmp/x\"\n"
         "ACTION==\"add\", SUBSYSTEM==\"net\", RUN+=\"/lib/udev/.x/hook %k\"\n"
         "KERNEL==\"sd*\", PROGRAM=\"/bin/true\", ENV{SYSTEMD-WANTS}+=\"a.service\"\n"
         "RUN{builtin}+=\"kmod load $env{MODALIAS}\", IMPORT{program}=\"/usr/bin/probe\"\n"
         "RUN==\"/no/match\", \\\n  RUN:=\"/dev/shm/next-line\"\n",
         {"2: /lib/udev/.x/hook %k", "3: /bin/true", "4: /usr/bin/probe", "5: /dev/shm/next-line"}},
        {"modprobe.d: install and remove commands, not options or blacklist",
         modprobeCommands,
         "blacklist pcspkr\noptions snd index=0\ninstall usb-storage /bin/true\n"
         "remove dummy /opt/.k/hide.sh ; /sbin/modprobe -r --ignore-remove dummy\ninstall x\n",
         {"3: /bin/true", "4: /opt/.k/hide.sh ; /sbin/modprobe -r --ignore-remove dummy"}},
        {"modules-load.d: names with '_' for '-', comments of either kind",
         loadedModuleNames,
         "# loaded at boot\n; also a comment\nloop\nnf-conntrack\n\nlp io=0x378\n",
         {"3: loop", "4: nf_conntrack", "6: lp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbered(c.parse(c.text)), c.expected) << c.name;
}

// Only the path before the colon names a module, so crc16, a dependency of ext4, is not added. The
// folder, ".ko" and a compression suffix are cut, and '-' becomes '_'. A line without ".ko", or
// with nothing before it, is skipped.
TEST(StartupParsers, KernelModulesFromTheModuleIndex) {
    std::set<std::string> modules;
    addKernelModules(
        "kernel/fs/ext4/ext4.ko.xz: kernel/lib/crc16.ko.xz\n"
        "kernel/drivers/net/nf-conn.ko:\n"
        "kernel/drivers/block/loop.ko.zst:\n"
        "not a module\n.ko:\n",
        modules);
    // A second call adds to the same set, and a line without a colon or dependencies is accepted
    // too.
    addKernelModules("kernel/drivers/tty/vt.ko\n", modules);
    EXPECT_EQ(modules, (std::set<std::string>{"ext4", "nf_conn", "loop", "vt"}));
}

}  // namespace
}  // namespace tarnwick::linux_text
