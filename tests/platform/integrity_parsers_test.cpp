/*
 * Pins how package records, process environments and kernel status texts become facts about a
 * system's integrity. Digests come from dpkg's md5sums and status texts, preloaded libraries from
 * environments and a preload file, and kernel state from the module list, lockdown, Secure Boot
 * and yes-or-no switches. The inputs are literals and the calls do not depend on one another.
 * Where a text gives no usable answer, lookups return an empty optional, which stays distinct from
 * a clear no.
 */
#include "platform/linux/packages/integrity_parsers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwick::linux_text {
namespace {

using namespace std::string_literals;

TEST(IntegrityParsers, PackageFileListAndDigests) {
    // Three entries must be dropped: /. for the root itself, the one without a leading slash and
    // the empty one at the end.
    const char* list = "/.\n/usr\n/usr/bin\n/usr/bin/sleep\n/usr/share/doc/coreutils\nno-slash\n\n";
    EXPECT_EQ(listedPaths(list),
              (std::vector<std::string_view>{"/usr", "/usr/bin", "/usr/bin/sleep",
                                             "/usr/share/doc/coreutils"}));
    EXPECT_TRUE(listedPaths("").empty());

    const char* md5sums =
        "0123456789abcdef0123456789abcdef  usr/bin/sleepy\n"
        "2CE54ADE9838FF20E0F3E44763DBBB66  usr/bin/sleep\n"
        "ffffffffffffffffffffffffffffffff  usr/bin/sleep\n";
    // The first record wins, in lower case; only the exact path matches.
    EXPECT_EQ(recordedDigest(md5sums, "/usr/bin/sleep"), "2ce54ade9838ff20e0f3e44763dbbb66");
    EXPECT_FALSE(recordedDigest(md5sums, "/usr/bin/slee"));
    // The records hold no leading slash, but the question must: a path without it is refused even
    // though it equals the recorded text.
    EXPECT_FALSE(recordedDigest(md5sums, "usr/bin/sleep"));
    // A line that is not a digest record (short, no hex, one blank) says nothing.
    EXPECT_FALSE(recordedDigest("zz23456789abcdef0123456789abcdef  usr/bin/x\n", "/usr/bin/x"));
    // Thirty-two hex digits do not suffice; the two characters after them have to be a valid
    // separator.
    EXPECT_FALSE(recordedDigest("0123456789abcdef0123456789abcdefXXusr/bin/x\n", "/usr/bin/x"));
    EXPECT_FALSE(recordedDigest("0123  usr/bin/x\n", "/usr/bin/x"));
    // md5sum's binary-mode marker.
    EXPECT_EQ(recordedDigest("0123456789abcdef0123456789abcdef *usr/bin/x", "/usr/bin/x"),
              "0123456789abcdef0123456789abcdef");
}

// Indented lines count while a Conffiles field is open. Description closes it, so the look-alike
// record below it is ignored, and the next package opens it again. An obsolete entry is dropped,
// as is one with newconffile in place of a digest, while remove-on-upgrade keeps its digest.
// Upper-case digests come back in lower case.
TEST(IntegrityParsers, ConffileDigestsOfTheStatusFile) {
    const char* status =
        "Package: cron\n"
        "Status: install ok installed\n"
        "Conffiles:\n"
        " /etc/cron.d/.placeholder 96d8dd8b8ac6a2f4f8a1e2a2a2f3d1c4\n"
        " /etc/crontab 3AB5A11AE2B9BEB6B6F1F2A6E3F1A4C2\n"
        " /etc/init.d/cron 0123456789abcdef0123456789abcdef obsolete\n"
        " /etc/cron.daily/old 0123456789abcdef0123456789abcdef remove-on-upgrade\n"
        " /etc/default/cron newconffile\n"
        "Description: process scheduling daemon\n"
        " Conffiles: a description line that looks like a field\n"
        " /etc/not-a-conffile 0123456789abcdef0123456789abcdef\n"
        "\n"
        "Package: ssh\n"
        "Conffiles:\n"
        "  /etc/ssh/sshd_config fedcba9876543210fedcba9876543210\n";
    const auto found = conffileDigests(status);
    std::vector<std::string> lines;
    for (const auto& c : found)
        lines.push_back(std::string(c.path) + " " + c.digest);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"/etc/cron.d/.placeholder 96d8dd8b8ac6a2f4f8a1e2a2a2f3d1c4",
                                        "/etc/crontab 3ab5a11ae2b9beb6b6f1f2a6e3f1a4c2",
                                        "/etc/cron.daily/old 0123456789abcdef0123456789abcdef",
                                        "/etc/ssh/sshd_config fedcba9876543210fedcba9876543210"}));
}

TEST(IntegrityParsers, FilesNamedAsWhatNeverRunsAsCode) {
    // The suffix after the last dot decides, and it must match whole and in the same case, so x.PY
    // and x.desktops fail. The dot has to stand in the last path component, which rules out
    // a.py/run, but .h counts although nothing precedes its dot.
    for (const auto& [path, never] : std::vector<std::pair<std::string_view, bool>>{
             {"/usr/lib/python3/dist-packages/x/__init__.py", true},
             {"/usr/share/applications/a.desktop", true},
             {"/usr/lib/x86_64-linux-gnu/libz.a", true},
             {"/usr/share/doc/z/changelog.Debian.gz", true},
             {"a.h", true},
             {".h", true},
             {"/usr/lib/x86_64-linux-gnu/libz.so.1.2.13", false},
             {"/usr/lib/x86_64-linux-gnu/security/pam_unix.so", false},
             {"/usr/lib/a.py/run", false},
             {"/usr/bin/python3", false},
             {"/usr/lib/x.desktops", false},
             {"/usr/lib/x.desktop.", false},
             {"/usr/lib/xdesktop", false},
             {"/usr/lib/x.PY", false},
             {"", false},
             {".", false},
             {"py", false},
         }) {
        EXPECT_EQ(neverRunsAsCode(path), never) << path;
    }
    // The suffix alone does not settle this question: the same name may be code in /usr/bin, where
    // programs are started, but not in /usr/lib.
    EXPECT_TRUE(mayBeCode("/usr/bin/x.py"));
    EXPECT_FALSE(mayBeCode("/usr/lib/x.py"));
}

TEST(IntegrityParsers, LoaderVariablesOfAnEnvironment) {
    // The s suffix keeps the embedded zeros that separate the variables; as a plain C string the
    // text would end after HOME=/root.
    const std::string environ =
        "HOME=/root\0LD_PRELOAD=/tmp/a.so:/tmp/b.so /tmp/c.so\0LD_AUDIT=/x/audit.so\0"
        "LD_PRELOAD_NOT=/y.so\0MY_LD_PRELOAD=/z.so\0LD_PRELOAD=\0"s;
    // Colons and blanks both split a value, so the first LD_PRELOAD becomes three entries, each
    // with the name put back in front. Names must match whole, and an empty value adds nothing.
    EXPECT_EQ(loaderVariables(environ),
              (std::vector<std::string>{"LD_PRELOAD=/tmp/a.so", "LD_PRELOAD=/tmp/b.so",
                                        "LD_PRELOAD=/tmp/c.so", "LD_AUDIT=/x/audit.so"}));
    EXPECT_TRUE(loaderVariables("").empty());
    // The last variable is read even without a closing zero, and a bare library name is kept as it
    // stands.
    EXPECT_EQ(loaderVariables("LD_PRELOAD=libgtk3-nocsd.so.0"s),
              (std::vector<std::string>{"LD_PRELOAD=libgtk3-nocsd.so.0"}));
}

TEST(IntegrityParsers, PreloadFile) {
    EXPECT_EQ(preloadEntries("# hidden\n/lib/libhide.so /usr/lib/b.so:/c.so\n\t/d.so # note\n"),
              (std::vector<std::string>{"/lib/libhide.so", "/usr/lib/b.so", "/c.so", "/d.so"}));
    EXPECT_TRUE(preloadEntries("\n# nothing\n").empty());
}

TEST(IntegrityParsers, KernelIntegritySwitches) {
    // The flags in parentheses at the end mark a module. The ext4 line has none and is left out,
    // as is the malformed last line.
    const char* modules =
        "vboxdrv 696320 2 vboxnetadp,vboxnetflt, Live 0xffffffffc0e6c000 (OE)\n"
        "ext4 1003520 1 - Live 0xffffffffc0a80000\n"
        "nvidia 56803328 1 - Live 0x0000000000000000 (POE)\n"
        "short line\n";
    EXPECT_EQ(markedModules(modules), (std::vector<std::pair<std::string, std::string>>{
                                          {"vboxdrv", "OE"}, {"nvidia", "POE"}}));
    EXPECT_EQ(lockdownMode("[none] integrity confidentiality\n"), "none");
    EXPECT_EQ(lockdownMode("none [integrity] confidentiality\n"), "integrity");
    // With no mode in brackets, or nothing between them, the active mode is unknown, which must
    // not be reported as none.
    EXPECT_FALSE(lockdownMode("none integrity\n"));
    EXPECT_FALSE(lockdownMode("[] none\n"));
    // Four bytes of EFI attributes precede the value, so the fifth byte decides, and four bytes
    // alone give no answer instead of false.
    EXPECT_EQ(secureBootState("\x06\x00\x00\x00\x01"s), true);
    EXPECT_EQ(secureBootState("\x06\x00\x00\x00\x00"s), false);
    EXPECT_FALSE(secureBootState("\x06\x00\x00\x00"s));
    EXPECT_EQ(yesOrNo("Y\n"), true);
    EXPECT_EQ(yesOrNo("N\n"), false);
    EXPECT_FALSE(yesOrNo("maybe\n"));
}

}  // namespace
}  // namespace tarnwick::linux_text
