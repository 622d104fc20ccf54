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

}  // namespace
}  // namespace tarnwick
