#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/test_bundle.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;

// The command lines of the README's "Using it" block, without their comments.
std::vector<std::string> readmeExamples() {
    std::ifstream in(fs::path(TARNWICK_SOURCE_RESOURCES) / ".." / "README.md");
    std::vector<std::string> examples;
    bool inBlock = false;
    const std::regex comment(R"(\s+#\s.*$)");
    for (std::string line; std::getline(in, line);) {
        if (line == "## Using it") inBlock = true;
        if (!inBlock) continue;
        if (line.starts_with("    tarnwick")) {
            examples.push_back(std::regex_replace(line.substr(4), comment, ""));
        } else if (!examples.empty() && !line.empty()) {
            break;  // the block has ended
        }
    }
    return examples;
}

// Why an example does not run here, or nothing.
std::optional<std::string> skipped(const std::string& example) {
    static const std::regex inspector(R"(^tarnwick( --device \S+| --no-color)?$|--browse)");
    if (std::regex_search(example, inspector))
        return "the inspector needs a terminal: tests/e2e/inspector_e2e.sh drives it";
    return std::nullopt;
}

// A folder with what the examples name: code to read, recordings to compare, the samples.
fs::path exampleFolder() {
    const fs::path folder = testing::scratchFolder("tarnwick-readme");
    fs::create_directories(folder / "Downloads");
    testing::TestBundle app;
    app.contents = "";
    app.executable = "App";
    app.resources = {{"a.txt", "alpha"}};
    app.writeTo(folder / "App.app");
    app.writeTo(folder / "Big.app");
    std::ofstream(folder / "App.ipa", std::ios::binary) << testing::ipa(app);
    const std::string tool = testing::adHocSignedMachO("tool", {});
    std::ofstream(folder / "tool", std::ios::binary) << tool;
    std::ofstream(folder / "Downloads" / "tool", std::ios::binary) << tool;
    fs::create_directory_symlink(TARNWICK_DEVICES, folder / "devices");
    const Outcome recorded =
        testing::shell(testing::quoted(TARNWICK_BINARY) + " snapshot -o " +
                       testing::quoted((folder / "known-good.plist").string()) + " 2>&1");
    EXPECT_EQ(recorded.status, 0) << recorded.out;
    for (const char* copy : {"before.plist", "after.plist"})
        fs::copy_file(folder / "known-good.plist", folder / copy);
    fs::create_directories(folder / "node-exporter");
    return folder;
}

// Every example runs as written, on this host and, where it asks nothing of the host, on a
// sample device too: no usage error, no row it cannot find, and a status of 1 only where 1 is a
// finding (facts, diff, --verify).
TEST(ReadmeExamples, EveryExampleRunsAsWritten) {
    const auto examples = readmeExamples();
    ASSERT_GT(examples.size(), 20u);
    const fs::path folder = exampleFolder();
    const std::regex findings(R"(^tarnwick (--\S+ )*(facts|diff)|--verify)");
    const std::regex hostAgnostic(R"(^tarnwick (show|facts|items)( |$))");
    for (const auto& example : examples) {
        if (const auto reason = skipped(example)) {
            std::cout << "skipped: " << example << ": " << *reason << "\n";
            continue;
        }
        std::vector<std::string> runs{example};
        if (std::regex_search(example, hostAgnostic))
            runs.push_back(example + " --device devices/iphone6s-debugged.plist");
        for (std::string line : runs) {
            // Run in the folder: the node exporter's folder is its own.
            line = std::regex_replace(line, std::regex("/var/lib/prometheus/node-exporter/"),
                                      "node-exporter/");
            const std::string here = testing::quoted(folder.string());
            const Outcome run = testing::shell("cd " + here + " && export HOME=" + here + " && " +
                                               testing::quoted(TARNWICK_BINARY) + line.substr(8) +
                                               " 2>&1 >/dev/null");
            const int most = std::regex_search(line, findings) ? 1 : 0;
            EXPECT_LE(run.status, most) << line << "\n" << run.out;
            EXPECT_GE(run.status, 0) << line;
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarnwick
