#include "platform/linux/file_digests.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Two programs and a cache folder, as root keeps them.
class FileDigestsTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        root = testing::scratchFolder("tarnwick-digests");
        fs::create_directories(root / "cache");
        ::chmod((root / "cache").c_str(), 0700);
        write("a", "first program\n");
        write("b", "second program\n");
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(root / name) << text;
    }
    std::string path(const std::string& name) const { return (root / name).string(); }
    fs::path cacheFile() const { return root / "cache" / "digests"; }
    // One run of the program: digests both files and ends its evaluation.
    FileDigests run(std::optional<fs::path> cache) {
        FileDigests digests(std::move(cache));
        EXPECT_TRUE(digests.md5OfPath(path("a")).md5);
        EXPECT_TRUE(digests.md5OfPath(path("b")).md5);
        digests.evaluationEnded();
        return digests;
    }

    fs::path root;
};

TEST_F(FileDigestsTest, ALaterRunReadsOnlyTheFileWhoseChangeTimeMoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    EXPECT_EQ(run(cacheFile()).filesRead(), 2u);
    // Same bytes, but an attribute change moves the change time (once the file system's clock
    // has ticked past the write): read again.
    struct ::stat before {};
    ::stat(path("b").c_str(), &before);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (mode_t mode = 0700; std::chrono::steady_clock::now() < deadline; mode ^= 0100) {
        struct ::stat now {};
        ::chmod(path("b").c_str(), mode);
        ::stat(path("b").c_str(), &now);
        if (FileIdentity::of(now) != FileIdentity::of(before)) break;
    }
    FileDigests later(cacheFile());
    const auto a = later.md5OfPath(path("a"));
    const auto b = later.md5OfPath(path("b"));
    EXPECT_TRUE(a.fromCache);
    EXPECT_FALSE(b.fromCache);
    EXPECT_EQ(later.filesRead(), 1u);
    EXPECT_EQ(a.md5, FileDigests(std::nullopt).md5OfPath(path("a")).md5);
    EXPECT_TRUE(logLines().empty());
}

// The inspector keeps one FileDigests for hours: between evaluations the digests live in the
// cache file only, and the next evaluation finds them there without reading the files again.
TEST_F(FileDigestsTest, TheNextEvaluationOfALongRunFindsItsDigestsInTheCacheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    FileDigests digests = run(cacheFile());
    const auto a = digests.md5OfPath(path("a"));
    EXPECT_TRUE(a.fromCache);
    EXPECT_EQ(a.md5, FileDigests(std::nullopt).md5OfPath(path("a")).md5);
    EXPECT_EQ(digests.filesRead(), 2u);
}

// Where the cache file cannot keep what a long run learnt (here its folder is everyone's), the
// run keeps it itself: nothing is read twice, and why is said once when reading, once when
// writing.
TEST_F(FileDigestsTest, WhatTheCacheFileCannotKeepALongRunKeeps) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    ::chmod((root / "cache").c_str(), 0777);
    FileDigests digests = run(cacheFile());
    EXPECT_TRUE(digests.md5OfPath(path("a")).md5);
    EXPECT_TRUE(digests.md5OfPath(path("b")).md5);
    digests.evaluationEnded();
    EXPECT_EQ(digests.filesRead(), 2u);
    ASSERT_EQ(logLines().size(), 2u);
    for (const auto& line : logLines())
        EXPECT_NE(line.find("ignored: folder mode 0777 lets others write"), std::string::npos);
}

TEST_F(FileDigestsTest, WithoutACacheEveryRunDigestsEverything) {
    run(std::nullopt);
    EXPECT_EQ(run(std::nullopt).filesRead(), 2u);
    EXPECT_FALSE(fs::exists(cacheFile()));
}

TEST_F(FileDigestsTest, ACacheThatOthersCouldHaveWrittenIsIgnoredWithALogLine) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    struct Case {
        mode_t mode;
        uid_t owner;
        std::string why;
    };
    for (const auto& c : {Case{0644, 0, "mode 0644, not 0600"},
                          Case{0600, 65534, "owned by user 65534, not root"}}) {
        fs::remove(cacheFile());
        run(cacheFile());
        ASSERT_TRUE(fs::exists(cacheFile()));
        ::chmod(cacheFile().c_str(), c.mode);
        ASSERT_EQ(::chown(cacheFile().c_str(), c.owner, 0), 0);
        clearLog();
        FileDigests later(cacheFile());
        EXPECT_FALSE(later.md5OfPath(path("a")).fromCache) << c.why;
        EXPECT_EQ(later.filesRead(), 1u) << c.why;
        ASSERT_EQ(logLines().size(), 1u) << c.why;
        EXPECT_EQ(logLines()[0], "digest cache " + cacheFile().string() + " ignored: " + c.why);
    }
}

TEST_F(FileDigestsTest, TheBudgetIsSharedByAllFilesAndRenewedEachEvaluation) {
    FileDigests digests(std::nullopt, DigestBudget{20, 30});
    EXPECT_TRUE(digests.md5OfPath(path("a")).md5);  // 14 bytes
    const auto cut = digests.md5OfPath(path("b"));  // 15 more: over
    EXPECT_FALSE(cut.md5);
    EXPECT_EQ(cut.problem, "digest budget of 0 MiB spent");
    digests.evaluationEnded();
    EXPECT_TRUE(digests.md5OfPath(path("b")).md5);
}

TEST_F(FileDigestsTest, AFilePaddedWithAHoleBeyondTheBudgetIsNamedNotPassed) {
    {
        std::ofstream padded(root / "padded");
        padded << "modified program";
    }
    fs::resize_file(root / "padded", std::uintmax_t{3} << 30);
    FileDigests digests(std::nullopt, DigestBudget{std::uint64_t{1} << 30, 30});
    const auto digest = digests.md5OfPath(path("padded"));
    EXPECT_FALSE(digest.md5);
    EXPECT_EQ(digest.problem, "digest budget of 1024 MiB spent");
}

}  // namespace
}  // namespace tarnwick
