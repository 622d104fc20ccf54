#include "platform/linux/tree_walk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Anyone may fill /tmp, to slow a walk or to bury a program among the files: a walk stops at its
// entry limit and names, once, the folder where it stopped; below the limit it sees everything.
TEST(TreeWalk, StopsAtItsEntryLimitAndNamesWhereOnce) {
    const fs::path root = testing::scratchFolder("tarnwick-walk");
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(root / folder);
        for (int i = 0; i < 5; ++i)
            std::ofstream(root / folder / std::to_string(i)) << "x";
    }
    struct Case {
        std::size_t limit;
        std::size_t visited;
        std::size_t refused;
    };
    // Twelve entries in all: the two folders and their ten files.
    for (const auto& c : {Case{12, 10, 0}, Case{11, 9, 1}, Case{4, 3, 1}}) {
        std::size_t visited = 0;
        std::vector<std::pair<std::string, std::string>> refused;
        TreeWalk(std::vector<std::string>{})
            .walk(
                root, "/tmp", 2, c.limit, [](const std::string&) { return false; },
                [&](const std::string&, const struct ::stat&) { ++visited; },
                [&](const std::string& path, std::string_view why) {
                    refused.emplace_back(path, std::string(why));
                });
        EXPECT_EQ(visited, c.visited) << "limit " << c.limit;
        ASSERT_EQ(refused.size(), c.refused) << "limit " << c.limit;
        if (c.refused) {
            EXPECT_TRUE(refused[0].first == "/tmp/a" || refused[0].first == "/tmp/b");
            EXPECT_EQ(refused[0].second, kPastWalkLimit);
        }
    }
    fs::remove_all(root);
}

// Where the depth is evidence, a folder past it is named, once, where the walk stopped, and so is
// a folder that a bind mount shows a second time; elsewhere the depth is the walk's design.
TEST(TreeWalk, WhereTheDepthIsEvidenceItNamesWhereItStopped) {
    const fs::path root = testing::scratchFolder("tarnwick-deep");
    fs::create_directories(root / "a" / "b" / "c" / "d");
    fs::create_directories(root / "x" / "y" / "z");
    std::ofstream(root / "a" / "b" / "c" / "d" / "shell") << "x";
    for (const bool evidence : {false, true}) {
        std::vector<std::pair<std::string, std::string>> refused;
        TreeWalk(std::vector<std::string>{})
            .walk(
                root, "/var/tmp", 3, 1000, [](const std::string&) { return false; },
                [](const std::string&, const struct ::stat&) {},
                [&](const std::string& path, std::string_view why) {
                    refused.emplace_back(path, std::string(why));
                },
                evidence);
        if (!evidence) {
            EXPECT_TRUE(refused.empty());
            continue;
        }
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_TRUE(refused[0].first == "/var/tmp/a/b/c" || refused[0].first == "/var/tmp/x/y/z")
            << refused[0].first;
        EXPECT_EQ(refused[0].second, kPastWalkDepth);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace tarnwick
