#include "platform/linux/served_path_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A tree whose "served" folder stands for a served mount: links lead onto it absolutely,
// relatively and through another link, and two links lead only to each other.
TEST(ServedPathCheck, FollowsLinksOntoAServedMountAndLooksAtNothingThere) {
    const fs::path root = testing::scratchFolder("tarnwick-served-paths");
    fs::create_directories(root / "local" / "dir");
    fs::create_directories(root / "served");
    // Below the mount a link leads back out: the walk must stop at the mount, not follow it.
    fs::create_symlink(root / "local" / "dir", root / "served" / "out");
    fs::create_symlink(root / "served" / "sub", root / "local" / "absolute");
    fs::create_symlink("../served", root / "local" / "relative");
    fs::create_symlink(root / "local" / "absolute", root / "local" / "twice");
    fs::create_symlink("loop2", root / "local" / "loop1");
    fs::create_symlink("loop1", root / "local" / "loop2");
    const std::string served = (root / "served").string();
    ServedPathCheck check({served});
    const std::string local = (root / "local").string();
    const struct {
        std::string path;
        bool followLast;
        std::string mount;
    } cases[] = {
        {served + "/out/file", true, served},
        {local + "/absolute/lib.so", true, served},
        {local + "/relative/lib.so", true, served},
        {local + "/twice/lib.so", true, served},
        {local + "/dir/lib.so", true, ""},
        {local + "/dir/../relative/x", true, served},
        {local + "/loop1/x", true, ""},
        {local + "/missing/relative/x", true, ""},
        // lstat of the link itself does not follow it; stat does.
        {local + "/relative", false, ""},
        {local + "/relative", true, served},
        {"relative/lib.so", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check.mountOf(c.path, c.followLast), c.mount) << c.path;
    fs::remove_all(root);
}

TEST(ServedPathCheck, WithoutServedMountsNothingIsLookedAt) {
    ServedPathCheck check({});
    EXPECT_EQ(check.mountOf("/no/such/path"), "");
}

}  // namespace
}  // namespace tarnwick
