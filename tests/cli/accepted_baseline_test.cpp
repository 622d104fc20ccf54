#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string tarnwick(const std::string& arguments) {
    return testing::shell(testing::quoted(TARNWICK_BINARY) + " " + arguments + " 2>&1").out;
}

// The line of the text that holds the needle, or nothing.
std::string lineWith(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    if (at == std::string::npos) return "";
    const auto start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

// Two recordings of one intruded host: the known-good one, whose every trace was confirmed and
// accepted, and a later one where a second program appeared in /dev beside the accepted one (and a
// changed library's digest came from the cache).
class AcceptedBaselineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testing::scratchFolder("tarnwick-baseline");
        fs::create_directories(folder);
        known = testing::sampleDevice("debian-intruded.plist");
        std::ifstream in(known);
        std::stringstream text;
        text << in.rdbuf();
        std::string later = text.str();
        const std::string agent =
            "<dict><key>path</key><string>/dev/.lib/agent</string><key>kind</key>"
            "<string>executable</string></dict>";
        const auto at = later.find(agent);
        ASSERT_NE(at, std::string::npos);
        later.insert(at + agent.size(),
                     "<dict><key>path</key><string>/dev/.lib/second</string><key>kind</key>"
                     "<string>executable</string></dict>");
        // The changed library's digest now comes from the cache, which says nothing new.
        const std::string digest =
            "<key>foundDigest</key><string>ffeeddccbbaa99887766554433221100</string>";
        const auto found = later.find(digest);
        ASSERT_NE(found, std::string::npos);
        later.insert(found + digest.size(), "<key>digestFromCache</key><true/>");
        changed = (folder / "later.plist").string();
        std::ofstream(changed) << later;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    std::string known;
    std::string changed;
};

TEST_F(AcceptedBaselineTest, AKnownFailureIsAcceptedAndANewEvidenceLineCounts) {
    const std::string baseline = " --baseline " + testing::quoted(known);
    // The later recording against the known-good one: the /dev fact shows a new line and
    // counts; every other failure is accepted, so no anomaly is left.
    const std::string facts = tarnwick("facts --device " + testing::quoted(changed) + baseline);
    EXPECT_NE(lineWith(facts, "vexmoor.artefact.devicefolder").find("failed"), std::string::npos);
    EXPECT_NE(lineWith(facts, "vexmoor.artefact.setidprogram").find("accepted"), std::string::npos);
    EXPECT_NE(lineWith(facts, "vexmoor.artefact.backdoorport").find("accepted"), std::string::npos);
    EXPECT_NE(lineWith(facts, "vexmoor.artefact.ldidsigned").find("accepted"), std::string::npos);
    const std::string overview =
        tarnwick("show overview --device " + testing::quoted(changed) + baseline);
    EXPECT_NE(lineWith(overview, "Jailbreak").find("Custom Jailbreak"), std::string::npos);
    EXPECT_NE(lineWith(overview, "Anomalies").find("No anomaly detected"), std::string::npos);
    const std::string screen =
        tarnwick("show overview --open Jailbreak --device " + testing::quoted(changed) + baseline);
    EXPECT_NE(lineWith(screen, "Found stray set-id program").find("accepted"), std::string::npos);
    EXPECT_NE(lineWith(screen, "Found stray file in /dev").find("✗"), std::string::npos);
    EXPECT_EQ(lineWith(screen, "Found stray file in /dev").find("accepted"), std::string::npos);
    const std::string metrics = tarnwick("metrics --device " + testing::quoted(changed) + baseline);
    EXPECT_NE(metrics.find("tarnwick_anomaly_detected 0\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("tarnwick_facts_failed{usage=\"jailbreak\"} 1\n"), std::string::npos);
    // Every anomaly fact the recording fails, the raw socket of a program no package installed
    // among them.
    EXPECT_NE(metrics.find("tarnwick_facts_accepted{usage=\"anomaly\"} 9\n"), std::string::npos);

    // The known-good recording against itself is clean; without a baseline it is not.
    const std::string itself =
        tarnwick("show overview --device " + testing::quoted(known) + baseline);
    EXPECT_NE(lineWith(itself, "Jailbreak").find("No Jailbreak found"), std::string::npos);
    const std::string alone = tarnwick("show overview --device " + testing::quoted(known));
    EXPECT_NE(lineWith(alone, "Anomalies").find("Anomaly detected"), std::string::npos);

    // A baseline that is no recording, or one of another kind of device, is refused.
    EXPECT_EQ(testing::shell(testing::quoted(TARNWICK_BINARY) + " facts --baseline " +
                             testing::quoted(testing::sampleDevice("iphone6s-stock.plist")) +
                             " --device " + testing::quoted(changed) + " 2>/dev/null")
                  .status,
              2);
}

}  // namespace
}  // namespace tarnwick
