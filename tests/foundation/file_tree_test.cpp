/*
 * Checks which relative paths count as staying inside a tree, and how a folder on disk becomes an
 * in-memory listing. The second test builds a small folder, lists it in full, then lists it again
 * under tight limits. File contents are read last, through the full listing, with a byte limit for
 * each read.
 */
#include "foundation/file_tree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "foundation/folder_tree.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(FileTree, OnlyPathsThatStayInsideTheTreeAreConfined) {
    for (const char* path : {"a", "a/b.txt", "Payload/X.app/Info.plist", "..a", "a/.b"})
        EXPECT_TRUE(isConfinedPath(path)) << path;
    // "a/./b", "a//b" and "a/" would stay inside the tree but are refused as well; "..a" above is
    // an ordinary name.
    for (const char* path : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "a/", ".."})
        EXPECT_FALSE(isConfinedPath(path)) << path;
}

TEST(FileTree, AFolderIsListedWithinItsLimitsAndItsLinksAreNotFollowed) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("tarnwick-tree-" + std::to_string(::getpid()));
    fs::create_directories(root / "sub");
    std::ofstream(root / "sub" / "one") << "12345";
    std::ofstream(root / "two") << "67";
    fs::create_symlink("/etc", root / "out");

    FolderTree tree(root);
    EXPECT_EQ(tree.problem(), "");
    // The four are sub, sub/one, two and out; nothing below the link's target is counted.
    EXPECT_EQ(tree.entries().size(), 4u);
    EXPECT_EQ(tree.find("sub/one")->size, 5u);
    EXPECT_EQ(tree.find("out")->kind, TreeEntry::Kind::Link);
    EXPECT_EQ(tree.find("out")->linkTarget, "/etc");
    EXPECT_FALSE(tree.find("out/passwd"));

    EXPECT_EQ(FolderTree(root, {.entries = 2}).problem(),
              "it holds more than 2 files and folders; the rest were not read");
    // The files hold 5 + 2 = 7 bytes, one over the limit.
    EXPECT_EQ(FolderTree(root, {.bytes = 6}).problem(),
              "its files add up to more than 6 bytes; the rest were not read");
    std::string problem;
    EXPECT_EQ(readTreeFile(tree, "sub/one", 4, problem), std::nullopt);
    EXPECT_EQ(problem, "is larger than 4 bytes");
    EXPECT_EQ(readTreeFile(tree, "out", 100, problem), std::nullopt);
    EXPECT_EQ(problem, "is missing");
    EXPECT_EQ(readTreeFile(tree, "two", 100, problem), "67");
    fs::remove_all(root);
}

}  // namespace
}  // namespace tarnwick
