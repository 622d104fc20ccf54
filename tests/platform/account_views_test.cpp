/*
 * Compares account files given as text and checks which names appear in the shadow or group file
 * but not in the passwd file. Both checks must stay silent when the passwd file imports accounts
 * from elsewhere, since a name missing from it then proves nothing. The group check also takes the
 * text of nsswitch.conf for the same reason.
 */
#include "platform/linux/access/account_views.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

TEST(AccountViews, NamesOnlyTheShadowsAccountsThatThePasswdFileLeavesOut) {
    const char* passwd =
        "root:x:0:0:root:/root:/bin/bash\n"
        "# a comment\n"
        "daemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n"
        "odd:x:not-a-number:1::/:/bin/sh\n";
    const char* shadow =
        "root:$6$h:19000:0:99999:7:::\n"
        "daemon:*:19000:0:99999:7:::\n"
        "toor:$6$planted:19000:0:99999:7:::\n"
        "odd:!:19000::::::\n"
        "\n"
        "no-fields-at-all\n"
        "toor:$6$again:19000::::::\n"
        "ghost::19000::::::\n";
    // A line the system skips still names its account; each hidden one is named once.
    EXPECT_EQ(namesOnlyInShadow(passwd, shadow), (std::vector<std::string>{"toor", "ghost"}));
    EXPECT_EQ(namesOnlyInShadow(passwd, "root:x:1::::::\n"), std::vector<std::string>{});
    // A passwd file that imports a directory's accounts may leave the shadow file's to it.
    EXPECT_EQ(namesOnlyInShadow(std::string(passwd) + "+::::::\n", shadow),
              std::vector<std::string>{});
}

TEST(AccountViews, NamesTheGroupMembersThatThePasswdFileLeavesOut) {
    const char* passwd = "root:x:0:0::/root:/bin/bash\nalice:x:1000:1000::/home/alice:/bin/sh\n";
    const char* group =
        "root:x:0:\n"
        "sudo:x:27:alice,toor\n"
        "# a comment\n"
        "users:x:100: alice , gone \n"
        "broken\n";
    // Blanks around a member are trimmed; otherwise " alice " would not match the passwd file and
    // would be a third result. An empty nsswitch text is taken as files alone.
    const auto found = membersOnlyInGroups(passwd, group, "");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].group, "sudo");
    EXPECT_EQ(found[0].member, "toor");
    EXPECT_EQ(found[1].member, "gone");
    struct Case {
        const char* nsswitch;
        std::size_t named;
    };
    // Only where the accounts come from the files alone.
    for (const auto& c : {Case{"passwd: files systemd\ngroup: files\n", 2},
                          Case{"passwd:         compat [NOTFOUND=return] files\n", 2},
                          Case{"passwd: files sss\n", 0}, Case{"passwd: files ldap\n", 0},
                          Case{"# passwd: files ldap\npasswd: files\n", 2}})
        EXPECT_EQ(membersOnlyInGroups(passwd, group, c.nsswitch).size(), c.named) << c.nsswitch;
    EXPECT_TRUE(membersOnlyInGroups(std::string(passwd) + "+@admins\n", group, "").empty());
}

}  // namespace
}  // namespace tarnwick::linux_text
