#include "platform/linux/packages/root_cache_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWhat = "digest cache";

class RootCacheFileTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        root = testing::scratchFolder("tarnwick-root-cache");
        fs::create_directories(root);
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    // A cache file as root writes it, in a folder of its own.
    fs::path written(const std::string& folder) {
        const fs::path file = root / folder / "cache";
        EXPECT_TRUE(writeRootCacheFile(file, kWhat, "bytes"));
        return file;
    }

    fs::path root;
};

// The reader refuses what the writer refuses: a folder others could change, or a link to one.
TEST_F(RootCacheFileTest, AFolderOthersCouldChangeIsRefusedOnReadAsOnWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    const fs::path good = written("good");
    ASSERT_TRUE(readRootCacheFile(good, kWhat, 1024));
    EXPECT_EQ(readRootCacheFile(good, kWhat, 1024)->view(), "bytes");
    const struct {
        const char* folder;
        void (*spoil)(const fs::path& folder, const fs::path& good);
        const char* why;
    } cases[] = {
        {"everyone's", [](const fs::path& f, const fs::path&) { ::chmod(f.c_str(), 0777); },
         "folder mode 0777 lets others write"},
        {"another user's",
         [](const fs::path& f, const fs::path&) { ASSERT_EQ(::chown(f.c_str(), 65534, 0), 0); },
         "folder owned by user 65534, not root"},
        {"a link",
         [](const fs::path& f, const fs::path& g) {
             fs::remove_all(f);
             fs::create_directory_symlink(g.parent_path(), f);
         },
         "its folder is a symbolic link or not a folder"},
    };
    for (const auto& c : cases) {
        const fs::path file = written(c.folder);
        c.spoil(file.parent_path(), good);
        clearLog();
        EXPECT_FALSE(readRootCacheFile(file, kWhat, 1024)) << c.folder;
        ASSERT_EQ(logLines().size(), 1u) << c.folder;
        EXPECT_EQ(logLines()[0], "digest cache " + file.string() + " ignored: " + c.why);
        clearLog();
        EXPECT_FALSE(writeRootCacheFile(file, kWhat, "new")) << c.folder;
    }
    // No folder yet is the first run's state: nothing to say.
    clearLog();
    EXPECT_FALSE(readRootCacheFile(root / "none" / "cache", kWhat, 1024));
    EXPECT_TRUE(logLines().empty());
}

// A cache that ends before the size it had when it was opened (cut short by another writer) is
// refused: it is read, not mapped, so the cut cannot end the run with SIGBUS.
TEST_F(RootCacheFileTest, ACacheCutShortWhileReadIsRefusedNotACrash) {
    const fs::path file = root / "short";
    std::ofstream(file) << "four";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string problem;
    EXPECT_FALSE(CacheBytes::read(fd, 4096, problem));
    EXPECT_EQ(problem, "ended while it was read");
    problem.clear();
    const auto whole = CacheBytes::read(fd, 4, problem);
    ::close(fd);
    ASSERT_TRUE(whole) << problem;
    EXPECT_EQ(whole->view(), "four");
}

}  // namespace
}  // namespace tarnwick
