/*
 * Tests the verdict on sockets held by programs that no package installed, on a recorded Linux
 * host altered in place. The fixture makes the recording the current device, loads the one fact
 * and hands the device back, so a test can edit its contents and ask for the verdict again. The
 * first test steps through raw, listening and unheld sockets this way. The second records the
 * host, replays the recording, and then checks that a damaged copy is refused.
 */
#include <gtest/gtest.h>

#include "checks/unowned_socket_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/trace_table.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

class UnownedSocketTest : public testing::TarnwickTest {
  protected:
    // Profile and device are set before the fact is loaded. The returned pointer is the current
    // device itself, so edits made through contents() show in the next judged().
    std::shared_ptr<SnapshotDevice> use(Value snapshot) {
        setCurrentProfile(Profile::linuxHost());
        auto host = std::make_shared<SnapshotDevice>(std::move(snapshot));
        setCurrentDevice(host);
        load({&UnownedSocketArtefact::load});
        return host;
    }
    // Evaluates the fact anew on each call and reads the details only after getFact().
    std::pair<bool, DetailLines> judged() {
        const auto fact = ArtefactManager::getArtefact("vexmoor.artefact.unownedsocket");
        EXPECT_NE(fact, nullptr);
        const bool holds = fact->getFact();
        return {holds, fact->details()};
    }
};

Value plantedHost() {
    return readPropertyListFile(testing::sampleDevice("debian-intruded.plist"));
}

TEST_F(UnownedSocketTest, ARawSocketOfAProgramNoPackageInstalledCountsNotAPackagedOnes) {
    auto host = use(plantedHost());
    // The listeners are held by the packaged init and by a program whose provenance is unknown.
    EXPECT_EQ(
        judged(),
        std::make_pair(false, DetailLines(Lines{"Raw IPv4 socket (ICMP) on 0.0.0.0 held by pid "
                                                "603 (/usr/local/lib/udev-helper, no package)"})));
    // Listening, the same program counts; held by a person's process it is theirs.
    auto& sockets = *host->contents().listeningSockets;
    // The inode 9401 ties this listener to its holder: the same number goes into the sockets of
    // pid 603 on the next line.
    sockets.push_back({"TCP", "0.0.0.0", 4444, 9401});
    host->contents().socketsByPid[603].push_back(9401);
    auto& helper = host->contents().processes[603];
    helper.traces = ProcessTraces{"cron", "cron", 0, 0, ""};
    EXPECT_EQ(judged().second->size(), 2u);
    EXPECT_EQ(
        judged().second->back(),
        "TCP socket listening on 0.0.0.0 port 4444 held by pid 603 (/usr/local/lib/udev-helper, "
        "no package)");
    // With user 1000 in place of 0 the TCP line goes, and of the two lines only the raw socket's
    // remains.
    helper.traces->user = 1000;
    EXPECT_EQ(judged().second->size(), 1u);
    // A raw socket that no process holds is hidden, when Tarnwick sees every process.
    for (auto& [pid, held] : host->contents().socketsByPid)
        std::erase(held, host->contents().rawSockets->front().inode);
    EXPECT_EQ(judged().second->front(),
              "Raw IPv4 socket (ICMP) on 0.0.0.0 held by no process this host shows");
}

TEST_F(UnownedSocketTest, ARecordingReplaysTheRawSocketsAndTheirHolders) {
    auto host = use(plantedHost());
    const Value recorded = testing::recordAsTheCommandDoes("linux");
    SnapshotDevice replayed(recorded);
    ASSERT_EQ(replayed.rawSockets()->size(), 2u);
    EXPECT_EQ(replayed.rawSockets()->at(1).protocol, 58u);
    EXPECT_EQ(replayed.socketsOfProcess(603), std::vector<std::uint64_t>{9301});
    Value broken = recorded;
    // The unknown family is refused as soon as the device is built from the recording, before
    // anyone asks for its sockets.
    broken.set("rawSockets", Value::array({Value::dictionary({{"family", Value::string("IPX")},
                                                              {"protocol", Value::integer(1)},
                                                              {"socket", Value::integer(1)}})}));
    EXPECT_THROW(SnapshotDevice{broken}, SnapshotError);
}

}  // namespace
}  // namespace tarnwick
