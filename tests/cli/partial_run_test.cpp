#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// The program run as nobody on the live host, standard error dropped.
testing::Outcome asNobody(const std::string& arguments) {
    return testing::shell("setpriv --reuid=65534 --regid=65534 --clear-groups -- " +
                          testing::quoted(TARNWICK_BINARY) + " " + arguments + " 2>/dev/null");
}

// A run without root says that it is partial where people and scripts look, and each fact that
// could not read what it needs names it; a run as root says nothing of the kind.
TEST(PartialRun, WithoutRootEveryOutputSaysTheRunWasPartial) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
    if (testing::shell("command -v setpriv >/dev/null").status != 0)
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    // The about screen reads the build's resources, which --version does not.
    if (asNobody("show about").status != 0)
        GTEST_SKIP() << "nobody cannot run the build (a folder on the way is closed to others)";

    const auto json = asNobody("facts --json");
    EXPECT_NE(json.out.find(R"x("identifier":"vexmoor.artefact.scratchprogram")x"),
              std::string::npos);
    EXPECT_NE(json.out.find(R"x("notExamined":"Not examined: other users' processes (the )x"
                            R"x(programs they run): needs root")x"),
              std::string::npos)
        << json.out;
    EXPECT_NE(asNobody("show overview").out.find("\n  Partial run "), std::string::npos);
    EXPECT_NE(asNobody("metrics").out.find("\ntarnwick_run_partial 1\n"), std::string::npos);
    // A recording made so replays as the partial run it was.
    const auto folder = testing::scratchFolder("tarnwick-partial");
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::string recording = (folder / "host.plist").string();
    ASSERT_EQ(asNobody("snapshot --samples 1 -o " + testing::quoted(recording)).status, 0);
    const std::string replayed = testing::shell(testing::quoted(TARNWICK_BINARY) +
                                                " facts --device " + testing::quoted(recording))
                                     .out;
    // What held of what could be read is no pass.
    const std::string screen =
        testing::shell(testing::quoted(TARNWICK_BINARY) + " --device " +
                       testing::quoted(recording) + " show overview --open Anomalies")
            .out;
    std::filesystem::remove_all(folder);
    EXPECT_NE(replayed.find("\nPartial run: not run as root: "), std::string::npos) << replayed;
    EXPECT_NE(replayed.find("not verified  vexmoor.artefact.socketshell"), std::string::npos)
        << replayed;
    const auto shell = screen.find("No shell talks to the network");
    ASSERT_NE(shell, std::string::npos) << screen;
    const auto mark = screen.find(" ? not verified", shell);
    EXPECT_NE(mark, std::string::npos) << screen;
    EXPECT_LT(mark, screen.find('\n', shell)) << screen;

    // As root: each command ran (so that a line it lacks is its own) and says nothing partial.
    const std::string binary = testing::quoted(TARNWICK_BINARY);
    const auto facts = testing::shell(binary + " facts 2>/dev/null");
    EXPECT_NE(facts.out.find("Jailbreak "), std::string::npos) << facts.out;
    EXPECT_EQ(facts.out.find("Partial run"), std::string::npos);
    const auto overview = testing::shell(binary + " show overview 2>/dev/null");
    EXPECT_NE(overview.out.find("SECURITY"), std::string::npos) << overview.out;
    EXPECT_EQ(overview.out.find("Partial run"), std::string::npos);
    EXPECT_NE(
        testing::shell(binary + " metrics 2>/dev/null").out.find("\ntarnwick_run_partial 0\n"),
        std::string::npos);
}

}  // namespace
}  // namespace tarnwick
