/*
 * Checks reading a file line by line through a callback, with a limit on the length of a line but
 * not on the file. The second test feeds those lines to the collector of executable mappings,
 * which is how a very large process map is reduced to its distinct files.
 */
#include "platform/linux/processes/streamed_lines.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/processes/running_code_parsers.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(StreamedLines, EveryLineAcrossPiecesAndOverlongOnesPassedOver) {
    const fs::path folder = testing::scratchFolder("tarnwick-lines");
    fs::create_directories(folder);
    // Lines that straddle the 64 KiB pieces, one past the line limit, and a last one unended.
    std::string text;
    // These lines come to about 200 KB, so several piece boundaries fall among them.
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\n";
    text += std::string(5000, 'x') + "\n" + "tail";
    std::ofstream(folder / "text", std::ios::binary) << text;
    std::vector<std::string> lines;
    EXPECT_TRUE(eachLineOfFile(folder / "text", 4096,
                               [&](std::string_view line) { lines.emplace_back(line); }));
    // The 20000 numbered lines plus "tail": the 5000-byte line exceeds the limit of 4096 and is
    // dropped, yet the read still succeeds and the following line is intact.
    ASSERT_EQ(lines.size(), 20001u);
    EXPECT_EQ(lines[12345], "line 12345");
    EXPECT_EQ(lines.back(), "tail");
    // A folder and a missing file both give false, which tells a failed read from an empty file.
    EXPECT_FALSE(eachLineOfFile(folder, 4096, [](std::string_view) {}));
    EXPECT_FALSE(eachLineOfFile(folder / "none", 4096, [](std::string_view) {}));
    fs::remove_all(folder);
}

// 65,000 code mappings with long paths, 72 MB of map: read whole, each file once.
TEST(StreamedLines, AMapPastAnyWholeReadingsLimitGivesEveryCodeFile) {
    const fs::path folder = testing::scratchFolder("tarnwick-maps");
    fs::create_directories(folder);
    {
        // The enclosing block closes the stream, so everything is on disk before the size is
        // taken.
        std::ofstream out(folder / "maps", std::ios::binary);
        const std::string path = "/usr/lib/" + std::string(1000, 'p');
        // The inode and the path's last digit both follow i % 3, so 65000 mappings name just three
        // files.
        for (int i = 0; i < 65000; ++i)
            out << "7f00" << i << "-7f01" << i << " r-xp 00000000 fd:01 " << (1000 + i % 3) << " "
                << path << (i % 3) << "\n";
        out << "7fff0000-7fff1000 r-xp 00000000 00:1a 4242 /dev/shm/.kit.so\n";
    }
    ASSERT_GT(fs::file_size(folder / "maps"), 64u << 20);
    linux_text::ExecutableMappings files;
    ASSERT_TRUE(
        eachLineOfFile(folder / "maps", 8192, [&](std::string_view line) { files.add(line); }));
    const auto found = files.take();
    // Three library files and the one in /dev/shm. It comes last although its path sorts before
    // /usr, so the result is not ordered by path.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found.back().path, "/dev/shm/.kit.so");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarnwick
