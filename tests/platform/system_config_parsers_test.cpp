/*
 * Checks the parsers of system-wide settings: command search paths, sysctl assignments and the
 * dynamic loader's configuration. Each takes file contents as text and touches no files, so
 * include patterns come back as written, for the caller to expand. Where a result has a line
 * number, it counts from 1 and includes comments and blank lines.
 */
#include "platform/linux/kernel/system_config_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

TEST(SystemConfigParsers, SearchPathFoldersOfLoginDefsAndEnvironment) {
    // The first argument is the text of login.defs and the second that of the environment file.
    // Keys must match whole, so ENV_PATHS and MYPATH contribute nothing.
    const auto folders = searchPathFolders(
        "# ENV_PATH PATH=/commented\n"
        "ENV_SUPATH\tPATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"
        "ENV_PATH\tPATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games\n"
        "ENV_PATHS /not/the/key\n",
        "LANG=C\n"
        "PATH=\"/opt/site/bin::.:bin:/usr/bin\"\n"
        "export PATH='/srv/tools'\n"
        "MYPATH=/not/a/path\n");
    // Folders keep the order of first appearance and are listed once: /usr/bin occurs in three of
    // the values. From "/opt/site/bin::.:bin:/usr/bin" the empty, "." and "bin" parts are dropped
    // because they are not absolute. Quotes and a leading "export" are removed.
    EXPECT_EQ(folders, (std::vector<std::string>{"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                                 "/usr/bin", "/sbin", "/bin", "/usr/local/games",
                                                 "/usr/games", "/opt/site/bin", "/srv/tools"}));
    // login.defs may also give the folders without the PATH= prefix.
    EXPECT_EQ(searchPathFolders("ENV_PATH /a:/b\n", ""), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(searchPathFolders("", "").empty());
}

TEST(SystemConfigParsers, SysctlAssignmentsAsSystemdReadsThem) {
    // The first separator decides how a name is read. In "net/ipv4/conf/eth0.100/rp_filter" it is
    // a slash, so slashes become dots and the dot in the interface name becomes a slash. A leading
    // '-' is not part of the name.
    const auto assignments = sysctlAssignments(
        "# kernel.randomize_va_space = 0\n"
        "; kernel.dmesg_restrict = 0\n"
        "\n"
        "kernel.randomize_va_space=0\n"
        "  -kernel.yama.ptrace_scope =  0  \n"
        "kernel/perf_event_paranoid = -1\n"
        "net/ipv4/conf/eth0.100/rp_filter = 2\n"
        "net.ipv4.conf.*.accept_source_route = 1\n"
        "fs.suid_dumpable\n"
        " = 1\n");
    // The last two lines are dropped, one for having no '=' and the other for having no name.
    ASSERT_EQ(assignments.size(), 5u);
    const std::pair<std::string, std::string> expected[] = {
        {"kernel.randomize_va_space", "0"},           {"kernel.yama.ptrace_scope", "0"},
        {"kernel.perf_event_paranoid", "-1"},         {"net.ipv4.conf.eth0/100.rp_filter", "2"},
        {"net.ipv4.conf.*.accept_source_route", "1"},
    };
    const std::int32_t lines[] = {4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        EXPECT_EQ(assignments[i].line, lines[i]);
        EXPECT_EQ(assignments[i].name, expected[i].first);
        EXPECT_EQ(assignments[i].value, expected[i].second);
    }
}

TEST(SystemConfigParsers, LoaderConfigurationAsLdconfigReadsIt) {
    const auto configuration = loaderConfiguration(
        "# libc default configuration\n"
        "include /etc/ld.so.conf.d/*.conf\n"
        "/usr/local/lib\n"
        "/opt/a/lib:/opt/b/lib, /opt/c/lib  # three\n"
        "hwcap 1 nosegneg\n"
        "include extra/*.conf more.conf\n");
    std::vector<std::pair<std::int32_t, std::string>> folders, includes;
    for (const auto& [line, text] : configuration.folders)
        folders.emplace_back(line, text);
    for (const auto& [line, text] : configuration.includes)
        includes.emplace_back(line, text);
    EXPECT_EQ(folders,
              (std::vector<std::pair<std::int32_t, std::string>>{
                  {3, "/usr/local/lib"}, {4, "/opt/a/lib"}, {4, "/opt/b/lib"}, {4, "/opt/c/lib"}}));
    // One include line may hold several patterns, each returned on its own. Relative ones stay
    // relative.
    EXPECT_EQ(includes,
              (std::vector<std::pair<std::int32_t, std::string>>{
                  {2, "/etc/ld.so.conf.d/*.conf"}, {6, "extra/*.conf"}, {6, "more.conf"}}));
}

}  // namespace
}  // namespace tarnwick::linux_text
