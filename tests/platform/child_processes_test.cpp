/*
 * Checks how a process's children are found, first by parsing the text of a children file and then
 * by letting LinuxDevice read a small proc tree built in a scratch folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/proc_parsers.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(ChildProcesses, TheChildrenTextIsNumbersBetweenBlanks) {
    EXPECT_EQ(linux_text::childPids("812 90411 \n"), (std::vector<std::int32_t>{812, 90411}));
    EXPECT_EQ(linux_text::childPids(""), std::vector<std::int32_t>{});
    // Zero, a negative number, a word and a number too large for 32 signed bits are each skipped
    // without ending the parse, so 77 is still found.
    EXPECT_EQ(linux_text::childPids("0 -4 x 77 99999999999 "), std::vector<std::int32_t>{77});
}

// Every thread names its own children: the process's are all of them, each once.
TEST(ChildProcesses, AProcessHasTheChildrenOfEachOfItsThreads) {
    const fs::path root = testing::scratchFolder("tarnwick-children");
    const auto children = [&](const char* task, const char* text) {
        fs::create_directories(root / "proc" / "10" / "task" / task);
        std::ofstream(root / "proc" / "10" / "task" / task / "children") << text;
    };
    children("10", "12 11 ");
    children("13", "14 12 ");
    // A thread folder without a children file adds nothing and does not spoil the answer of the
    // others.
    fs::create_directories(root / "proc" / "10" / "task" / "15");
    LinuxRoots roots;
    roots.proc = root / "proc";
    roots.files = root;
    LinuxDevice host(roots);
    // 12 and 11 from one thread joined with 14 and 12 from the other come back sorted, with 12
    // once.
    EXPECT_EQ(host.childProcessIds(10), (std::vector<std::int32_t>{11, 12, 14}));
    EXPECT_EQ(host.childProcessIds(20), std::vector<std::int32_t>{});
    fs::remove_all(root);
}

}  // namespace
}  // namespace tarnwick
