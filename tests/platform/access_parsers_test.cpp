/*
 * Feeds small configuration texts to the parsers for login defaults, PAM, sudo and sshd, and raw
 * attribute bytes to the one for file capabilities. The parsers take text and return values, so no
 * test here touches the file system. Many results carry the line number of their source, counted
 * from one with comments and blank lines included, so adding a line to a sample shifts the numbers
 * expected after it. The samples mix entries that must be found with near misses that must not be.
 */
#include "platform/linux/access/access_parsers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::linux_text {
namespace {

using namespace std::string_literals;

// The commented-out 5 must not win over the real setting, and a run of tabs and blanks separates
// name and value.
TEST(AccessParsers, FirstUserIdOfLoginDefs) {
    EXPECT_EQ(firstUserId("# UID_MIN 5\nMAIL_DIR /var/mail\nUID_MIN\t\t\t 500\nUID_MAX 60000\n"),
              500u);
    // Unset, or a value login's tools would not take: the default.
    EXPECT_EQ(firstUserId(""), 1000u);
    // The whole value must be a number: reading only the leading digits would give 1 here.
    EXPECT_EQ(firstUserId("UID_MIN 1e3\n"), 1000u);
}

TEST(AccessParsers, PamAuthLinesAndWhichEndTheStack) {
    const auto lines = pamAuthLines(
        "# comment\n"
        "auth\t[success=1 default=ignore]\tpam_unix.so nullok\n"
        "auth\trequisite\t\t\tpam_deny.so\n"
        "auth required pam_permit.so\n"
        "-auth optional /usr/local/lib/pam_x.so \\\n  debug\n"
        "account required pam_unix.so\n"
        "@include common-auth\n"
        "auth sufficient pam_exec.so quiet expose_authtok /usr/local/sbin/check\n"
        "AUTH Sufficient pam_permit.so\n"
        "auth include system-login\n"
        "-auth substack /var/lib/.stack\n");
    ASSERT_EQ(lines.size(), 6u);
    // This entry was written "AUTH Sufficient", so neither the type nor the control depends on
    // case.
    EXPECT_TRUE(endsStackOnSuccess(lines[5].control));
    EXPECT_EQ(lines[0].control, "[success=1 default=ignore]");
    EXPECT_EQ(lines[0].module, "pam_unix.so");
    EXPECT_EQ(lines[0].arguments, std::vector<std::string>{"nullok"});
    EXPECT_EQ(lines[3].line, 5);
    EXPECT_EQ(lines[3].module, "/usr/local/lib/pam_x.so");
    EXPECT_EQ(lines[3].arguments, std::vector<std::string>{"debug"});
    // Options before the program are passed over. In the next case log=/var/log/x contains a path
    // but is still an option, so there is no program.
    EXPECT_EQ(pamExecProgram(lines[4].arguments), "/usr/local/sbin/check");
    EXPECT_EQ(pamExecProgram({"quiet", "log=/var/log/x"}), std::nullopt);

    // An @include counts whatever type it serves, but an include or substack line counts only for
    // auth, so "other" is missing from the result.
    EXPECT_EQ(pamIncludes("@include common-auth\nauth include system-login\n"
                          "Auth SUBSTACK /var/lib/.stack\naccount include other\n"
                          "auth required pam_unix.so\n"),
              (std::vector<std::string>{"common-auth", "system-login", "/var/lib/.stack"}));
    // Success ends the stack through "done" or through a jump over later modules, wherever the
    // success entry stands inside the brackets.
    for (const char* control :
         {"sufficient", "binding", "[success=done default=ignore]", "[default=ignore success=2]"})
        EXPECT_TRUE(endsStackOnSuccess(control)) << control;
    // A success that is merely "ok", a jump of zero, or no success entry at all lets the stack go
    // on.
    for (const char* control : {"required", "requisite", "optional", "[success=ok default=bad]",
                                "[default=die]", "[success=0]"})
        EXPECT_FALSE(endsStackOnSuccess(control)) << control;
}

TEST(AccessParsers, SudoGrantsOfEveryCommandWithoutAPassword) {
    // The samples test what a # means: "# nobody" is a comment, "#1" is a user given by number,
    // and a # later in a line cuts off the rest, so news is left with /bin/ls alone. The alias
    // line contains NOPASSWD: ALL but grants nobody anything.
    const auto grants = everyCommandGrants(
        "Defaults\tenv_reset\n"
        "Cmnd_Alias NOPASSWD_ALIAS = NOPASSWD: ALL\n"
        "root\tALL=(ALL:ALL) ALL\n"
        "%sudo   ALL=(ALL:ALL) NOPASSWD: ALL\n"
        "backup,www-data ALL=(root) NOPASSWD:SETENV: ALL\n"
        "deploy ALL=NOPASSWD: /usr/bin/systemctl restart app, ALL\n"
        "ops ALL=(ALL) NOPASSWD: /usr/bin/apt\n"
        "# nobody ALL=NOPASSWD: ALL\n"
        "lp ALL=NOPASSWD: /usr/bin/lpq, PASSWD: ALL\n"
        "@includedir /etc/sudoers.d\n"
        "#1 ALL=(ALL) NOPASSWD: ALL\n"
        "games ALL=(ALL) NOPASSWD: ALL # for the scores\n"
        "news ALL=(ALL) NOPASSWD: /bin/ls#ALL\n");
    std::vector<std::string> found;
    for (const auto& g : grants)
        found.push_back(std::to_string(g.line) + " " + g.who + (g.noPassword ? " nopasswd" : ""));
    // ALL anywhere in the list grants every command, without a password under a NOPASSWD tag
    // until a PASSWD one; a command list alone grants nothing here.
    EXPECT_EQ(found, (std::vector<std::string>{"3 root", "4 %sudo nopasswd", "5 backup nopasswd",
                                               "5 www-data nopasswd", "6 deploy nopasswd", "9 lp",
                                               "11 #1 nopasswd", "12 games nopasswd"}));
    // A # directly before include or includedir is part of the directive, but "# include" with a
    // blank is a comment and "#includedirx" is another word. Quotes and backslashes are resolved
    // in the path, while %h stays as written.
    std::vector<std::string> includes;
    for (const auto& i : sudoIncludes("#includedir /etc/sudoers.d\n@includedir /etc/extra\n"
                                      "@include /etc/one\n#include relative\n"
                                      "@include \"/etc/with space\"\n@include /etc/a\\ b\n"
                                      "# include /etc/comment\n#includedirx /etc/no\n"
                                      "@include /etc/sudoers.%h\n"))
        includes.push_back(std::to_string(i.line) + (i.folder ? " dir " : " file ") + i.path);
    EXPECT_EQ(includes,
              (std::vector<std::string>{
                  "1 dir /etc/sudoers.d", "2 dir /etc/extra", "3 file /etc/one", "4 file relative",
                  "5 file /etc/with space", "6 file /etc/a b", "9 file /etc/sudoers.%h"}));
}

TEST(AccessParsers, SudoRulesThatNeverAskForAPassword) {
    const char* sudoers =
        "Defaults env_reset, !authenticate\n"
        "Defaults:daemon,%ops !authenticate\n"
        "Defaults>root !authenticate\n"
        "Defaults!/usr/bin/apt !authenticate\n"
        "Defaults:alice authenticate\n"
        "Defaults:lp !authenticate # for printing\n"
        "daemon ALL=(ALL:ALL) ALL\n"
        "ops ALL=(root) /bin/ls, (ALL) ALL\n"
        "lp ALL=(ALL) /usr/bin/lpq\n"
        "User_Alias X = lp\n";
    std::vector<std::string> grants;
    for (const auto& g : everyCommandGrants(sudoers))
        grants.push_back(std::to_string(g.line) + " " + g.who);
    // The last entry for ops is "(ALL) ALL": a new run-as part before a command does not hide that
    // it is ALL. Here lp may run one program only, so it has no such grant.
    EXPECT_EQ(grants, (std::vector<std::string>{"7 daemon", "8 ops"}));
    std::vector<std::string> defaults;
    for (const auto& d : passwordlessDefaults(sudoers)) {
        std::string who;
        for (const auto& w : d.who)
            who += " " + w;
        defaults.push_back(std::to_string(d.line) + who);
    }
    EXPECT_EQ(defaults, (std::vector<std::string>{"1 ALL", "2 daemon %ops", "3 ALL", "6 lp"}));
}

TEST(AccessParsers, SshdEmptyPasswordsAndKeys) {
    EXPECT_EQ(emptyPasswordLines("#PermitEmptyPasswords yes\nPermitEmptyPasswords no\n"
                                 "permitemptypasswords YES\nPermitEmptyPasswords=yes\n"),
              (std::vector<std::int32_t>{3, 4}));
    std::vector<std::string> includes;
    for (const auto& i : sshdArguments("Include /etc/ssh/sshd_config.d/*.conf\n#Include /no\n"
                                       "include=extra.conf\nINCLUDE a \"/b c\" d\nIncluded x\n"
                                       "Include e # f\n",
                                       "Include"))
        includes.push_back(std::to_string(i.line) + " " + i.value);
    EXPECT_EQ(includes, (std::vector<std::string>{"1 /etc/ssh/sshd_config.d/*.conf", "3 extra.conf",
                                                  "4 a", "4 /b c", "4 d", "6 e"}));
    EXPECT_EQ(authorizedKeyCount("# keys\nssh-ed25519 AAAA a@b\n\n  ssh-rsa AAAB c@d\n"), 2u);
}

TEST(AccessParsers, FileCapabilitiesAsGetcapWritesThem) {
    // Revision 2: cap_setuid (bit 7) permitted and effective.
    const std::string setuid =
        "\x01\x00\x00\x02\x80\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00"s;
    // The s suffix on the literal matters: it makes a string that keeps its zero bytes, where a
    // plain C string would end at the first one.
    EXPECT_EQ(fileCapabilities(setuid), "cap_setuid+ep");
    // Revision 3 (a namespace's root id follows), cap_net_raw and cap_net_admin, not effective.
    const std::string raw =
        "\x00\x00\x00\x03\x00\x30\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\xe8\x03\x00\x00"s;
    // The root id makes this value 24 bytes long instead of 20, and the first byte, 0 here and 1
    // above, decides whether "e" is shown.
    EXPECT_EQ(fileCapabilities(raw), "cap_net_admin,cap_net_raw+p");
    // A capability of the upper word (cap_bpf, bit 39), permitted and inheritable.
    const std::string bpf =
        "\x01\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x80\x00\x00\x00\x80\x00\x00\x00"s;
    EXPECT_EQ(fileCapabilities(bpf), "cap_bpf+eip");
    // Lengths that do not match their revision are no capability set.
    EXPECT_EQ(fileCapabilities(setuid.substr(0, 19)), std::nullopt);
    // This value has the 20 bytes of a valid revision 2 set, so it is refused for its revision and
    // not for its length.
    EXPECT_EQ(fileCapabilities("\x01\x00\x00\x09"s + std::string(16, '\0')), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::linux_text
