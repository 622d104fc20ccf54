/*
 * Checks how folders added to the dynamic loader's search path are judged, by verdict and by
 * detail lines. The fixture fills the shared device with packages and folders that pass. One test
 * judges them as they stand, one appends folders that must be reported, and one records the device
 * and judges the replay instead.
 */
#include <gtest/gtest.h>

#include "checks/lib_injection_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/snapshot/trace_table.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class LoaderFoldersTest : public testing::TarnwickTest {
  protected:
    // The base SetUp runs first because the lines after it fill in the device it leaves ready.
    void SetUp() override {
        TarnwickTest::SetUp();
        setCurrentProfile(Profile::linuxHost());
        load({&LibInjectionArtefact::load});
        auto& packages = device->contents().packages;
        packages["/etc/ld.so.conf"] = "libc-bin";
        packages["/etc/ld.so.conf.d/libc.conf"] = "libc-bin";
        packages["/etc/ld.so.conf.d/cuda.conf"] = "cuda-libraries";
        packages["/usr/local/cuda/lib64"] = "cuda-libraries";
        // Each entry holds the configuration file, the line in it, the folder, and a reason when
        // the file was not examined. The x86_64-linux-gnu entry has no package recorded for its
        // file or folder and must still pass, while the cuda entry has one for both.
        device->contents().loaderFolders = std::vector<LoaderFolder>{
            // Stock Debian's, and a packaged vendor's.
            {"/etc/ld.so.conf.d/libc.conf", 2, "/usr/local/lib", {}},
            {"/etc/ld.so.conf.d/x86_64-linux-gnu.conf", 3, "/usr/lib/x86_64-linux-gnu", {}},
            {"/etc/ld.so.conf.d/cuda.conf", 1, "/usr/local/cuda/lib64", {}},
        };
    }
    // Returns verdict and details together so that one comparison covers both. Tests that add
    // folders or swap the device do so before calling it.
    std::pair<bool, DetailLines> judged() {
        const auto fact = ArtefactManager::getArtefact("vexmoor.artefact.injected");
        EXPECT_NE(fact, nullptr);
        const bool holds = fact->getFact();
        return {holds, fact->details()};
    }
};

TEST_F(LoaderFoldersTest, StockAndPackagedFoldersHold) {
    EXPECT_TRUE(judged().first);
}

TEST_F(LoaderFoldersTest, HiddenTemporaryAndUnownedFoldersCount) {
    auto& folders = *device->contents().loaderFolders;
    // A packaged file's hidden folder counts too: the place alone is the finding.
    folders.push_back({"/etc/ld.so.conf", 3, "/var/tmp/.cache/lib", {}});
    folders.push_back({"/etc/ld.so.conf.d/00-glibc-compat.conf", 1, "/opt/compat/lib", {}});
    folders.push_back({"/etc/ld.so.conf.d/big.conf", 0, {}, "larger than 1 MiB"});
    // Details follow the order in which the folders were added, and the three from SetUp add no
    // line. The entry with a reason and no folder becomes a "not examined" line.
    EXPECT_EQ(judged(),
              std::make_pair(false, DetailLines(std::vector<std::string>{
                                        "Loader folder /var/tmp/.cache/lib (in /var/tmp/): "
                                        "/etc/ld.so.conf line 3",
                                        "Loader folder /opt/compat/lib, which no package "
                                        "installed: /etc/ld.so.conf.d/00-glibc-compat.conf line 1",
                                        "not examined: larger than 1 MiB, "
                                        "/etc/ld.so.conf.d/big.conf"})));
}

TEST_F(LoaderFoldersTest, ARecordingReplaysTheFoldersWithTheirPackages) {
    const Value recorded = testing::recordAsTheCommandDoes("linux");
    // The check asks who installed the file that adds a folder: that answer travels with it.
    const Value* package = recorded.find("packages")->find("/etc/ld.so.conf.d/cuda.conf");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(*package->asString(), "cuda-libraries");
    // From here the answers come from the recording, not from the device SetUp filled.
    setCurrentDevice(std::make_shared<SnapshotDevice>(recorded));
    EXPECT_TRUE(judged().first);
    // Shows that the verdict above was reached over all three folders from SetUp, not over a list
    // emptied by recording.
    EXPECT_EQ(currentDevice().loaderFolders()->size(), 3u);
}

}  // namespace
}  // namespace tarnwick
