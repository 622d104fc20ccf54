#include "platform/linux/system_config_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

TEST(SystemConfigParsers, SearchPathFoldersOfLoginDefsAndEnvironment) {
    const auto folders = searchPathFolders(
        "# ENV_PATH PATH=/commented\n"
        "ENV_SUPATH\tPATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"
        "ENV_PATH\tPATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games\n"
        "ENV_PATHS /not/the/key\n",
        "LANG=C\n"
        "PATH=\"/opt/site/bin::.:bin:/usr/bin\"\n"
        "export PATH='/srv/tools'\n"
        "MYPATH=/not/a/path\n");
    EXPECT_EQ(folders, (std::vector<std::string>{"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                                 "/usr/bin", "/sbin", "/bin", "/usr/local/games",
                                                 "/usr/games", "/opt/site/bin", "/srv/tools"}));
    // login.defs may also give the folders without the PATH= prefix.
    EXPECT_EQ(searchPathFolders("ENV_PATH /a:/b\n", ""), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(searchPathFolders("", "").empty());
}

}  // namespace
}  // namespace tarnwick::linux_text
