#include "platform/linux/packages/file_digests.hpp"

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
        // The budget test counts on these lengths: 14 bytes for a and 15 for b.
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
        // EXPECT and not ASSERT, because a failing ASSERT returns void and this helper returns an
        // object.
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
    // Changes within one tick of the file system's clock get the same change time, so a single
    // chmod may go unnoticed. The mode alternates between 0700 and 0600 until the identity differs
    // from the one before, for at most five seconds.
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
    // The cached digest has to equal the one an object without a cache computes from the content.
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

// An intruder who writes the cache gives a changed file's identity the digest it had before. A
// file changed since the host booted (as every test's file is) is in one run's sample in eight,
// a random choice each run: within a few runs the cache's digest is contradicted, named, and
// replaced by what the file holds.
TEST_F(FileDigestsTest, APoisonedCacheEntryIsFoundByTheSampleReadAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    const std::string real = *FileDigests(std::nullopt).md5OfPath(path("a")).md5;
    struct ::stat status {};
    ASSERT_EQ(::stat(path("a").c_str(), &status), 0);
    {
        DigestCache poisoned(cacheFile());
        poisoned.store(FileIdentity::of(status), Md5{0xd4, 0x1d, 0x8c, 0xd9});
        ASSERT_TRUE(poisoned.save());
    }
    const std::string poisoned = "d41d8cd9000000000000000000000000";
    std::vector<CacheContradiction> contradicted;
    // (7/8)^200: a run of misses this long comes once in 10^11 tries.
    for (int run = 0; run < 200 && contradicted.empty(); ++run) {
        FileDigests digests(cacheFile());
        const auto found = digests.md5OfPath(path("a"));
        contradicted = digests.takeContradictions();
        EXPECT_EQ(*found.md5, contradicted.empty() ? poisoned : real);
        EXPECT_EQ(found.fromCache, contradicted.empty());
        digests.evaluationEnded();
    }
    ASSERT_EQ(contradicted.size(), 1u);
    EXPECT_EQ(contradicted[0].path, path("a"));
    EXPECT_EQ(contradicted[0].cached, poisoned);
    EXPECT_EQ(contradicted[0].found, real);
    // The entry was put right: the inspector, which reads no file and takes the cache's word,
    // has the true digest, and a reading of an entry that tells the truth is no contradiction.
    FileDigests again(cacheFile());
    EXPECT_EQ(again.md5OfPath(path("a"), false).md5, real);
    FileDigests reading(cacheFile());
    EXPECT_EQ(reading.md5OfPath(path("a")).md5, real);
    EXPECT_TRUE(reading.takeContradictions().empty());
}

// A packaged file that has not changed since its package installed it is sampled as one in
// sixty-four, even where it changed after the host booted (a container's files all did): 400 runs
// with the entry poisoned anew find it about 50 times as changed and about 6 times as not.
TEST_F(FileDigestsTest, AFileUnchangedSinceItsInstallIsSampledAsTheRest) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    struct ::stat status {};
    ASSERT_EQ(::stat(path("a").c_str(), &status), 0);
    const auto found = [&](bool changedSinceInstall) {
        int contradicted = 0;
        for (int run = 0; run < 400; ++run) {
            {
                DigestCache poisoned(cacheFile());
                poisoned.store(FileIdentity::of(status), Md5{0xd4, 0x1d, 0x8c, 0xd9});
                EXPECT_TRUE(poisoned.save());
            }
            FileDigests digests(cacheFile());
            const std::string a = path("a");
            digests.md5OfPaths({{a, FileIdentity::of(status), changedSinceInstall}}, true);
            contradicted += digests.takeContradictions().empty() ? 0 : 1;
            digests.evaluationEnded();
        }
        return contradicted;
    };
    // Either bound is over three standard deviations away from both expectations.
    EXPECT_GT(found(true), 25);
    EXPECT_LT(found(false), 25);
}

TEST_F(FileDigestsTest, WithoutACacheEveryRunDigestsEverything) {
    run(std::nullopt);
    // The first run left nothing behind, so the second reads both files again.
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
    // Each case breaks one condition and keeps the other, so the logged reason can be attributed
    // to it.
    for (const auto& c : {Case{0644, 0, "mode 0644, not 0600"},
                          Case{0600, 65534, "owned by user 65534, not root"}}) {
        // The previous case left a file with altered mode or owner. Removing it lets the run below
        // create a fresh one.
        fs::remove(cacheFile());
        run(cacheFile());
        ASSERT_TRUE(fs::exists(cacheFile()));
        ::chmod(cacheFile().c_str(), c.mode);
        ASSERT_EQ(::chown(cacheFile().c_str(), c.owner, 0), 0);
        // The single line expected below must come from the next reader, not from the run that
        // made the cache.
        clearLog();
        FileDigests later(cacheFile());
        EXPECT_FALSE(later.md5OfPath(path("a")).fromCache) << c.why;
        EXPECT_EQ(later.filesRead(), 1u) << c.why;
        ASSERT_EQ(logLines().size(), 1u) << c.why;
        EXPECT_EQ(logLines()[0], "digest cache " + cacheFile().string() + " ignored: " + c.why);
    }
}

TEST_F(FileDigestsTest, TheBudgetIsSharedByAllFilesAndRenewedEachEvaluation) {
    // A budget of 20 bytes holds a with its 14, but not b as well, which would make 29. After
    // evaluationEnded the 15 bytes of b fit by themselves.
    FileDigests digests(std::nullopt, DigestBudget{20, 30});
    EXPECT_TRUE(digests.md5OfPath(path("a")).md5);  // 14 bytes
    const auto cut = digests.md5OfPath(path("b"));  // 15 more: over
    EXPECT_FALSE(cut.md5);
    // The message counts in whole MiB, so 20 bytes appear as 0.
    EXPECT_EQ(cut.problem, "digest budget of 0 MiB spent");
    digests.evaluationEnded();
    EXPECT_TRUE(digests.md5OfPath(path("b")).md5);
}

// Many files at once, read on several processors: each answer is the one a file alone gets, in
// the files' order, and the budget admits them in that order, whatever the order they are read in.
TEST_F(FileDigestsTest, ManyFilesAtOnceAnswerInTheirOrderWithinOneBudget) {
    write("c", "third\n");
    const std::vector<std::string> paths = {path("a"), path("b"), path("c"), path("missing")};
    std::vector<FileDigests::LookedUp> files;
    for (const auto& name : paths) {
        struct ::stat s {};
        ::lstat(name.c_str(), &s);
        files.push_back({name, FileIdentity::of(s)});
    }
    FileDigests digests(std::nullopt, DigestBudget{20, 30});
    const auto found = digests.md5OfPaths(files, true);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].md5, FileDigests(std::nullopt).md5OfPath(path("a")).md5);  // 14 bytes
    EXPECT_EQ(found[1].problem, "digest budget of 0 MiB spent");                  // 15 more
    EXPECT_EQ(found[2].md5, FileDigests(std::nullopt).md5OfPath(path("c")).md5);  // 6: fits
    EXPECT_EQ(found[3].problem, "cannot be opened");
    EXPECT_EQ(digests.filesRead(), 2u);
    // Known now: not read again, and nothing more is taken from the budget.
    EXPECT_EQ(digests.md5OfPaths({files[0], files[2]}, false)[1].md5, found[2].md5);
    EXPECT_EQ(digests.filesRead(), 2u);
}

TEST_F(FileDigestsTest, AFilePaddedWithAHoleBeyondTheBudgetIsNamedNotPassed) {
    {
        std::ofstream padded(root / "padded");
        padded << "modified program";
    }
    // Growing the file this way adds a hole that reads as zeros, so 3 GiB of length need hardly
    // any disk space. That is three times the budget of 1 GiB, and the outcome is a named problem
    // instead of a digest of the part that was read.
    fs::resize_file(root / "padded", std::uintmax_t{3} << 30);
    FileDigests digests(std::nullopt, DigestBudget{std::uint64_t{1} << 30, 30});
    const auto digest = digests.md5OfPath(path("padded"));
    EXPECT_FALSE(digest.md5);
    EXPECT_EQ(digest.problem, "digest budget of 1024 MiB spent");
}

}  // namespace
}  // namespace tarnwick
