#include "platform/linux/account_views.hpp"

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

}  // namespace
}  // namespace tarnwick::linux_text
