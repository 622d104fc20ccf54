/*
 * Checks how settings for the dynamic loader are picked out of environment files, pam_env files,
 * systemd units and manager configuration, and how their values split into paths. Whatever the
 * source syntax, a setting comes out as NAME=value without its quotes, together with its line
 * number. That common form is what loaderSettingPaths takes in the last test. Other variables,
 * commented lines and names without a value are mixed in to show that they are left out.
 */
#include "platform/linux/startup/environment_parsers.hpp"

#include <gtest/gtest.h>

namespace tarnwick::linux_text {
namespace {

using Settings = std::vector<std::pair<std::int32_t, std::string>>;

// Turns the results into plain pairs that compare with ==, so that one expectation checks the
// text, line number and order together.
Settings pairs(const std::vector<NumberedCommand>& settings) {
    Settings out;
    for (const auto& s : settings)
        out.emplace_back(s.line, s.command);
    return out;
}

// An export prefix and blanks around the equals sign are dropped. LD_PRELOADED must not match by
// its beginning, and a bare LD_PRELOAD sets nothing.
TEST(EnvironmentParsers, AssignmentsOfEnvironmentFilesAndSourcedDefaults) {
    EXPECT_EQ(pairs(loaderSettings("# /etc/environment\n"
                                   "PATH=\"/usr/local/sbin:/usr/bin\"\n"
                                   "LD_PRELOAD=/usr/local/lib/libtrace.so\n"
                                   "export LD_LIBRARY_PATH='/opt/rt/lib:/usr/lib'\n"
                                   "  LD_AUDIT = /var/tmp/.a/audit.so\n"
                                   "#LD_PRELOAD=/commented/out.so\n"
                                   "LD_PRELOADED=/not/the/loader.so\n"
                                   "LD_PRELOAD\n",
                                   EnvironmentSyntax::Assignments)),
              (Settings{{3, "LD_PRELOAD=/usr/local/lib/libtrace.so"},
                        {4, "LD_LIBRARY_PATH=/opt/rt/lib:/usr/lib"},
                        {5, "LD_AUDIT=/var/tmp/.a/audit.so"}}));
}

TEST(EnvironmentParsers, PamEnvDefaultsAndOverrides) {
    EXPECT_EQ(pairs(loaderSettings("# pam_env.conf\n"
                                   "DISPLAY DEFAULT=${REMOTEHOST}:0.0 OVERRIDE=${DISPLAY}\n"
                                   "LD_PRELOAD DEFAULT=/lib/.x/libx.so\n"
                                   "LD_AUDIT\tOVERRIDE=\"/dev/shm/a.so\"\n"
                                   "LD_LIBRARY_PATH DEFAULT= OVERRIDE=/srv/lib\n"
                                   "LD_PRELOAD\n",
                                   EnvironmentSyntax::PamEnv)),
              (Settings{{3, "LD_PRELOAD=/lib/.x/libx.so"},
                        {4, "LD_AUDIT=/dev/shm/a.so"},
                        {5, "LD_LIBRARY_PATH=/srv/lib"}}));
}

TEST(EnvironmentParsers, UnitEnvironmentLinesAndFiles) {
    const std::string_view unit =
        "[Service]\n"
        "Environment=LANG=C \"LD_PRELOAD=/opt/a b.so\" LD_AUDIT=/tmp/x.so\n"
        "Environment=\"PYTHONPATH=/srv\" \\\n"
        "  LD_LIBRARY_PATH=/usr/local/lib/.hidden\n"
        "#Environment=LD_PRELOAD=/commented.so\n"
        "EnvironmentFile=-/etc/default/agent\n"
        "EnvironmentFile=/run/agent/env\n"
        "EnvironmentFile=%h/.agent.env\n"
        "ExecStart=/usr/bin/env LD_PRELOAD=/ignored.so /usr/bin/true\n";
    EXPECT_EQ(pairs(unitLoaderSettings(unit)),
              (Settings{{2, "LD_PRELOAD=/opt/a b.so"},
                        {2, "LD_AUDIT=/tmp/x.so"},
                        {3, "LD_LIBRARY_PATH=/usr/local/lib/.hidden"}}));
    // The dash before a path is removed, and the path that starts with %h is left out.
    EXPECT_EQ(pairs(unitEnvironmentFiles(unit)),
              (Settings{{6, "/etc/default/agent"}, {7, "/run/agent/env"}}));
}

// Both manager keys are read, but a plain Environment line, which belongs in units, is not.
TEST(EnvironmentParsers, ManagersDefaultEnvironments) {
    EXPECT_EQ(pairs(managerLoaderSettings("[Manager]\n"
                                          "#DefaultEnvironment=LD_PRELOAD=/commented.so\n"
                                          "ManagerEnvironment=LD_AUDIT=/var/lib/.m/a.so\n"
                                          "DefaultEnvironment=PATH=/usr/bin \"LD_PRELOAD=/x.so\"\n"
                                          "Environment=LD_PRELOAD=/not/a/manager/key.so\n")),
              (Settings{{3, "LD_AUDIT=/var/lib/.m/a.so"}, {4, "LD_PRELOAD=/x.so"}}));
}

// Colons and blanks split a preload list, and colons and semicolons split a library path; empty
// pieces are dropped. Only absolute paths without a $ come back, so /${X}/y.so is left out
// although it starts with a slash.
TEST(EnvironmentParsers, PathsSplitAsTheLoaderSplitsThem) {
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"LD_PRELOAD=/a/one.so:/b/two.so /c/three.so", {"/a/one.so", "/b/two.so", "/c/three.so"}},
        {"LD_PRELOAD=libbare.so:$LIB/libx.so:/${X}/y.so", {}},
        {"LD_LIBRARY_PATH=/opt/lib;/srv/lib::", {"/opt/lib", "/srv/lib"}},
        {"LD_AUDIT=/x/a.so:/x/b.so", {"/x/a.so", "/x/b.so"}},
        {"LD_LIBRARY_PATH=", {}},
    };
    for (const auto& [setting, paths] : cases)
        EXPECT_EQ(loaderSettingPaths(setting), paths) << setting;
}

}  // namespace
}  // namespace tarnwick::linux_text
