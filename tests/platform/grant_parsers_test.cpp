/*
 * Feeds small configuration texts to the parsers for polkit's JavaScript rules, its local
 * authority files and doas.conf, and checks which grants without a password come back. Results
 * pass through plain and are compared as whole vectors, so a missing grant, an extra one or a
 * changed order fails alike. Groups are expected with a leading % and a rule open to everybody as
 * ALL.
 */
#include "platform/linux/access/grant_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

// The defaulted equality covers all three members and is what EXPECT_EQ needs to compare vectors
// of grants.
struct Grant {
    std::int32_t line;
    std::vector<std::string> who;
    std::string text;
    bool operator==(const Grant&) const = default;
};

std::vector<Grant> plain(const std::vector<PrivilegeGrant>& grants) {
    std::vector<Grant> out;
    for (const auto& g : grants)
        out.push_back({g.line, g.who, g.text});
    return out;
}

// The number expected is that of the YES answer, not of addRule: the rule opened on the fifth line
// of the text is reported at 8. Comments must vanish without shifting the count, so the answers
// inside them yield nothing. A rule that tests no user or group goes to ALL.
TEST(GrantParsers, PolkitRulesThatAnswerYes) {
    EXPECT_EQ(plain(polkitGrants(
                  "/* polkit.addRule(function(a, s) { return polkit.Result.YES; }); */\n"
                  "polkit.addAdminRule(function(action, subject) {\n"
                  "    return [\"unix-group:sudo\"];\n"
                  "});\n"
                  "polkit.addRule(function(action, subject) {\n"
                  "    if (action.id == \"org.freedesktop.login1.reboot\" &&\n"
                  "        subject.isInGroup('sudo')) {\n"
                  "        return polkit.Result.YES; // see http://example\n"
                  "    }\n"
                  "});\n"
                  "polkit.addRule(function(action, subject) {\n"
                  "    if (action.id === \"org.freedesktop.systemd1.manage-units\" &&\n"
                  "        subject.user == \"www-data\") return polkit.Result.YES;\n"
                  "});\n"
                  "polkit.addRule(function(action, subject) {\n"
                  "    // return polkit.Result.YES;\n"
                  "    return polkit.Result.AUTH_ADMIN;\n"
                  "});\n"
                  "polkit.addRule(function(action, subject) { return polkit.Result.YES; });\n")),
              (std::vector<Grant>{
                  {8, {"%sudo"}, "polkit.Result.YES for org.freedesktop.login1.reboot"},
                  {13, {"www-data"}, "polkit.Result.YES for org.freedesktop.systemd1.manage-units"},
                  {19, {"ALL"}, "polkit.Result.YES for every action"}}));
}

// A grant is numbered by its section header, so the yes on the fifth line of the text comes back
// as 1. One yes among the Result keys is enough, and the text quotes that key alone, without
// ResultAny=no.
TEST(GrantParsers, LocalAuthoritySectionsThatAnswerYes) {
    EXPECT_EQ(plain(pklaGrants("[Let staff mount]\n"
                               "Identity=unix-group:staff;unix-user:backup\n"
                               "Action=org.freedesktop.udisks2.*\n"
                               "ResultAny=no\n"
                               "ResultActive=yes\n"
                               "\n"
                               "# asks for the own password: no grant\n"
                               "[Self]\n"
                               "Identity=unix-user:*\n"
                               "Action=org.freedesktop.packagekit.*\n"
                               "ResultAny=auth_self\n"
                               "[Everyone]\n"
                               "Identity=unix-user:*\n"
                               "Action=*\n"
                               "ResultInactive=yes\n")),
              (std::vector<Grant>{
                  {1, {"%staff", "backup"}, "Action=org.freedesktop.udisks2.*; ResultActive=yes"},
                  {12, {"ALL"}, "Action=*; ResultInactive=yes"}}));
}

// The braces after setenv must be skipped as one unit, or PATH=/bin would pass for the user. A
// rule continued by a backslash keeps the number of its first line, 7. A deny rule, a permit
// without nopass and a permit that names nobody yield nothing.
TEST(GrantParsers, DoasRulesWithoutPassword) {
    EXPECT_EQ(plain(doasGrants("# doas.conf\n"
                               "permit persist :wheel\n"
                               "permit nopass keepenv :operator as root cmd /usr/bin/reboot\n"
                               "permit setenv { PATH=/bin HOME } nopass backup\n"
                               "deny nopass mallory\n"
                               "permit nopass\n"
                               "permit nopass nolog \\\n"
                               "  svc # comment\n")),
              (std::vector<Grant>{
                  {3, {"%operator"}, "permit nopass keepenv :operator as root cmd /usr/bin/reboot"},
                  {4, {"backup"}, "permit setenv { PATH=/bin HOME } nopass backup"},
                  {7, {"svc"}, "permit nopass nolog  svc"}}));
}

}  // namespace
}  // namespace tarnwick::linux_text
