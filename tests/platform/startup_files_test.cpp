#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/linux_device.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The live host's reader with its files, /proc and /etc all under a test folder, where root is
// the one account unless the test wrote others (without an account list the homes go unread).
LinuxRoots rootsAt(const fs::path& root) {
    fs::create_directories(root / "etc");
    if (!fs::exists(root / "etc" / "passwd"))
        std::ofstream(root / "etc" / "passwd") << "root:x:0:0:root:/root:/bin/sh\n";
    LinuxRoots roots;
    roots.proc = root / "proc";
    roots.etc = root / "etc";
    roots.files = root;
    return roots;
}

// Each entry as its file and what it starts, or "! " and why it was not examined.
std::vector<std::pair<std::string, std::string>> seen(
    const std::vector<PersistenceEntry>& entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : entries)
        out.emplace_back(entry.file,
                         entry.notExamined.empty() ? entry.command : "! " + entry.notExamined);
    return out;
}

// Start-up files that an intruder made to stall or blind the reader: each is evidence.
TEST(StartupFiles, ReportsWhatALimitOrAFileTypeKeptFromBeingRead) {
    const fs::path root =
        fs::temp_directory_path() / ("tarnwick-startup-" + std::to_string(::getpid()));
    fs::create_directories(root / "etc" / "cron.d");
    fs::create_directories(root / "etc" / "systemd" / "system");
    fs::create_directories(root / "proc");
    ASSERT_EQ(::mkfifo((root / "etc" / "crontab").c_str(), 0600), 0);
    std::ofstream(root / "etc" / "rc.local")
        << std::string(2u << 20, '#') << "\n/dev/shm/.x/run &\n";
    std::ofstream(root / "etc" / "cron.d" / "job") << "* * * * * root /dev/shm/.x/job\n";
    // A masked unit is a link to /dev/null: nothing hides there.
    fs::create_symlink("/dev/null", root / "etc" / "systemd" / "system" / "masked.service");

    LinuxDevice host(rootsAt(root));
    const auto entries = host.persistenceEntries();
    fs::remove_all(root);

    ASSERT_TRUE(entries);
    EXPECT_EQ(seen(*entries), (std::vector<std::pair<std::string, std::string>>{
                                  {"/etc/crontab", "! not a regular file"},
                                  {"/etc/rc.local", "! larger than 1 MiB"},
                                  {"/etc/cron.d/job", "/dev/shm/.x/job"}}));
}

// The files that say who may log in, made the same way: what is not read whole is a rule that
// says why, and the walk of /dev says where its limit stopped it.
TEST(StartupFiles, AccessFilesAndDevReportTheirLimitsToo) {
    const fs::path root =
        fs::temp_directory_path() / ("tarnwick-access-" + std::to_string(::getpid()));
    fs::create_directories(root / "etc" / "pam.d");
    fs::create_directories(root / "etc" / "ssh" / "sshd_config.d");
    fs::create_directories(root / "dev");
    ASSERT_EQ(::mkfifo((root / "etc" / "sudoers").c_str(), 0600), 0);
    std::ofstream(root / "etc" / "pam.d" / "sshd")
        << std::string(2u << 20, '#') << "\nauth sufficient pam_permit.so\n";
    std::ofstream(root / "etc" / "ssh" / "sshd_config.d" / "open.conf")
        << "PermitEmptyPasswords yes\n";
    for (int i = 0; i <= 20000; ++i)
        std::ofstream(root / "dev" / ("decoy" + std::to_string(i)));

    LinuxDevice host(rootsAt(root));
    const auto access = host.accessConfiguration();
    const auto strays = host.deviceFolderStrays();
    fs::remove_all(root);

    ASSERT_TRUE(access);
    std::vector<std::pair<std::string, std::string>> rules;
    for (const auto& rule : access->rules)
        rules.emplace_back(rule.file, rule.kind == AccessRule::Kind::NotExamined
                                          ? "! " + rule.text
                                          : std::to_string(static_cast<int>(rule.kind)));
    const std::string emptyPasswords =
        std::to_string(static_cast<int>(AccessRule::Kind::EmptyPasswords));
    EXPECT_EQ(rules, (std::vector<std::pair<std::string, std::string>>{
                         {"/etc/pam.d/sshd", "! larger than 1 MiB"},
                         {"/etc/sudoers", "! not a regular file"},
                         {"/etc/ssh/sshd_config.d/open.conf", emptyPasswords}}));
    ASSERT_TRUE(strays);
    ASSERT_FALSE(strays->empty());
    EXPECT_EQ(strays->back().kind, DeviceFolderStray::Kind::NotExamined);
    EXPECT_EQ(strays->back().path, "/dev");
}

// Each mechanism that grants a privilege without a password, read from its own files: a grant
// names who gets it, and a file that cannot be read is a rule that says why.
TEST(StartupFiles, GrantsWithoutAskingFromEachMechanism) {
    const fs::path root =
        fs::temp_directory_path() / ("tarnwick-grants-" + std::to_string(::getpid()));
    fs::create_directories(root / "etc" / "pam.d");
    fs::create_directories(root / "etc" / "polkit-1" / "rules.d");
    fs::create_directories(root / "var" / "lib" / "polkit-1" / "localauthority" / "50-local.d");
    std::ofstream(root / "etc" / "pam.d" / "sshd") << "auth sufficient pam_rootok.so\n";
    std::ofstream(root / "etc" / "pam.d" / "su") << "auth sufficient pam_rootok.so\n";
    std::ofstream(root / "etc" / "pam.d" / "login")
        << "auth required pam_rootok.so\nauth sufficient pam_wheel.so trust group=staff\n";
    std::ofstream(root / "etc" / "doas.conf") << "permit persist :wheel\npermit nopass backup\n";
    std::ofstream(root / "var" / "lib" / "polkit-1" / "localauthority" / "50-local.d" /
                  "mount.pkla")
        << "[m]\nIdentity=unix-group:plugdev\nAction=org.x.mount\nResultActive=yes\n";
    ASSERT_EQ(::mkfifo((root / "etc" / "polkit-1" / "rules.d" / "10-wait.rules").c_str(), 0600), 0);

    LinuxDevice host(rootsAt(root));
    const auto access = host.accessConfiguration();
    fs::remove_all(root);

    ASSERT_TRUE(access);
    std::vector<std::pair<std::string, std::string>> grants;
    for (const auto& rule : access->rules) {
        if (rule.kind == AccessRule::Kind::UnaskedGrant)
            grants.emplace_back(rule.file, rule.subject);
        if (rule.kind == AccessRule::Kind::NotExamined)
            grants.emplace_back(rule.file, "! " + rule.text);
    }
    EXPECT_EQ(grants, (std::vector<std::pair<std::string, std::string>>{
                          {"/etc/pam.d/login", "%staff"},
                          {"/etc/pam.d/sshd", "every caller running as root"},
                          {"/etc/polkit-1/rules.d/10-wait.rules", "! not a regular file"},
                          {"/var/lib/polkit-1/localauthority/50-local.d/mount.pkla", "%plugdev"},
                          {"/etc/doas.conf", "backup"}}));
}

// Includes that loop, fan out or name more paths than any host: each file is read once, and
// the budgets that bound the rest are evidence, said once each.
TEST(StartupFiles, AccessIncludesAreReadOnceAndBounded) {
    const fs::path root =
        fs::temp_directory_path() / ("tarnwick-includes-" + std::to_string(::getpid()));
    fs::create_directories(root / "etc" / "pam.d");
    fs::create_directories(root / "etc" / "ssh");
    fs::create_directories(root / "etc" / "sudoers.d");
    std::ofstream(root / "etc" / "pam.d" / "login") << "auth include ../loop\n";
    std::ofstream(root / "etc" / "loop")
        << "auth include /etc/loop\nauth sufficient pam_permit.so\n";
    {
        std::ofstream sudoers(root / "etc" / "sudoers");
        sudoers << "@include sudoers\n";
        for (int i = 0; i < 5000; ++i)
            sudoers << "@includedir /etc/sudoers.d\n";
    }
    {
        std::ofstream sshd(root / "etc" / "ssh" / "sshd_config");
        sshd << "Include /etc/ssh/sshd_config\n";
        for (int i = 0; i < 100; ++i)
            sshd << "AuthorizedKeysFile /etc/ssh/keys/" << i << "/%u\n";
    }

    LinuxDevice host(rootsAt(root));
    const auto access = host.accessConfiguration();
    fs::remove_all(root);

    ASSERT_TRUE(access);
    std::vector<std::string> rules;
    for (const auto& rule : access->rules)
        rules.push_back(rule.file + (rule.kind == AccessRule::Kind::NotExamined ? " ! " : " ") +
                        (rule.kind == AccessRule::Kind::PamPermit ? "permit" : rule.text));
    EXPECT_EQ(rules, (std::vector<std::string>{
                         "/etc/loop permit", "/etc/sudoers.d ! past 4096 included files in all",
                         "/etc/ssh/keys/65/%u ! past 64 AuthorizedKeysFile paths"}));
}

// The kernel's live handlers (without binfmt_misc's register and status files) and APT's hooks
// are start-up entries; sysctl.d is applied as systemd-sysctl applies it.
TEST(StartupFiles, HandlersHooksAndBootSettingsAsTheHostReadsThem) {
    const fs::path root =
        fs::temp_directory_path() / ("tarnwick-hooks-" + std::to_string(::getpid()));
    const fs::path binfmt = root / "proc" / "sys" / "fs" / "binfmt_misc";
    fs::create_directories(binfmt);
    fs::create_directories(root / "etc" / "apt" / "apt.conf.d");
    fs::create_directories(root / "etc" / "sysctl.d");
    fs::create_directories(root / "usr" / "lib" / "sysctl.d");
    // The kernel refuses reads of its register file: it is never opened.
    std::ofstream(binfmt / "register") << ":x:E::x::/tmp/x:\n";
    std::ofstream(binfmt / "status") << "enabled\n";
    std::ofstream(binfmt / "jar") << "enabled\ninterpreter /usr/local/bin/jrun\nflags: \n";
    std::ofstream(root / "etc" / "apt" / "apt.conf.d" / "05sync")
        << "APT::Update::Pre-Invoke { \"/usr/local/sbin/sync\"; };\n";
    // The same name in /etc overrides /usr/lib's; sysctl.conf, linked as 99-sysctl.conf, once.
    std::ofstream(root / "usr" / "lib" / "sysctl.d" / "50-a.conf") << "kernel.x = 1\n";
    std::ofstream(root / "etc" / "sysctl.d" / "50-a.conf") << "kernel.x = 2\n";
    std::ofstream(root / "usr" / "lib" / "sysctl.d" / "60-b.conf") << "kernel.y = 3\n";
    std::ofstream(root / "etc" / "sysctl.conf") << "kernel.z = 4\n";
    fs::create_symlink("../sysctl.conf", root / "etc" / "sysctl.d" / "99-sysctl.conf");
    // The loader's configuration and the files its includes take in, each once.
    fs::create_directories(root / "etc" / "ld.so.conf.d");
    std::ofstream(root / "etc" / "ld.so.conf") << "include ld.so.conf.d/*.conf\n/usr/local/lib\n";
    std::ofstream(root / "etc" / "ld.so.conf.d" / "00-compat.conf")
        << "/var/tmp/.l\ninclude /etc/ld.so.conf\n";

    LinuxDevice host(rootsAt(root));
    const auto entries = host.persistenceEntries();
    const auto settings = host.bootSettings();
    const auto folders = host.loaderFolders();
    fs::remove_all(root);

    ASSERT_TRUE(entries);
    EXPECT_EQ(seen(*entries), (std::vector<std::pair<std::string, std::string>>{
                                  {"/etc/apt/apt.conf.d/05sync", "/usr/local/sbin/sync"},
                                  {"/proc/sys/fs/binfmt_misc/jar", "/usr/local/bin/jrun"}}));
    ASSERT_TRUE(settings);
    std::vector<std::string> applied;
    for (const auto& s : *settings)
        applied.push_back(s.file + " " + s.name + "=" + s.value);
    EXPECT_EQ(applied, (std::vector<std::string>{"/etc/sysctl.d/50-a.conf kernel.x=2",
                                                 "/usr/lib/sysctl.d/60-b.conf kernel.y=3",
                                                 "/etc/sysctl.d/99-sysctl.conf kernel.z=4"}));
    ASSERT_TRUE(folders);
    std::vector<std::string> searched;
    for (const auto& f : *folders)
        searched.push_back(f.file + ":" + std::to_string(f.line) + " " + f.folder);
    EXPECT_EQ(searched, (std::vector<std::string>{"/etc/ld.so.conf.d/00-compat.conf:1 /var/tmp/.l",
                                                  "/etc/ld.so.conf:2 /usr/local/lib"}));
}

}  // namespace
}  // namespace tarnwick
