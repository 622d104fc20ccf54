/*
 * Checks the registry of info items: how items are stored and found by id, what a bare InfoItem
 * answers, and what the load phase puts in. The last test first compares the names of the classes
 * with load hooks, then runs the hooks and counts the items, so a new class or a new row means
 * changing the expected values here.
 */
#include "core/info_item_manager.hpp"

#include <gtest/gtest.h>

#include "foundation/load_phase.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// The exact counts expected below, 1 and 102, hold only if the registry is empty when each test
// begins.
class InfoItemManagerTest : public testing::TarnwickTest {};

// Sets nothing but the id, which is the key the registry stores and finds an item by.
std::shared_ptr<InfoItem> itemWithId(const std::string& id) {
    auto item = std::make_shared<InfoItem>();
    item->setUuid(id);
    return item;
}

TEST_F(InfoItemManagerTest, LaterRegistrationReplacesAndLogsEachTime) {
    const auto first = itemWithId("vexmoor.infoItem.test.one");
    const auto second = itemWithId("vexmoor.infoItem.test.one");
    InfoItem::addInfoItemToRegistry(first);
    InfoItem::addInfoItemToRegistry(second);
    // The second item took the place of the first under the shared id, so the count stays at 1 and
    // the lookup gives the later pointer.
    EXPECT_EQ(InfoItemManager::numberOfInfoItems(), 1);
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.test.one"), second);
    // Two lines for one remaining item: replacing is logged just like adding. The size is asserted
    // because the next line indexes into the list.
    ASSERT_EQ(logLines().size(), 2u);
    // Only the beginning is compared, since the address after "0x" differs from run to run.
    EXPECT_TRUE(logLines()[0].starts_with("Adding InfoItem: <InfoItem: 0x")) << logLines()[0];
}

TEST_F(InfoItemManagerTest, LookupIsExactAndCaseSensitive) {
    InfoItemManager::registerInfoItem(itemWithId("vexmoor.infoItem.cpu.user"));
    EXPECT_NE(InfoItemManager::getInfoItem("vexmoor.infoItem.cpu.user"), nullptr);
    // Differs from the registered id in case alone.
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.CPU.user"), nullptr);
    // A leading part of a registered id, ending just before a dot, must not find the item: lookup
    // knows no families or prefixes.
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.cpu"), nullptr);
}

TEST_F(InfoItemManagerTest, BaseItemDefaults) {
    InfoItem item;
    EXPECT_EQ(item.orderNr(), 23);
    EXPECT_EQ(item.height(), -1.0);
    EXPECT_FALSE(item.dynamic());
    // An item without a title answers with an unset optional, not with an empty string.
    EXPECT_FALSE(item.title().has_value());
    // The title is joined to the prefix with a dot, its capitals made small and its space turned
    // into an underscore: "Home Page" becomes "home_page". Because lookup is case-sensitive, an
    // item stored under such an id has to be asked for in that form.
    EXPECT_EQ(itemIdentifier("vexmoor.infoItem.support", "Home Page"),
              "vexmoor.infoItem.support.home_page");
}

// Every class with a load hook must have linked in; a dropped registrar would lose its items.
TEST_F(InfoItemManagerTest, LoadPhaseRunsEveryRegistrar) {
    // The comparison covers order as well as content. The names stand in byte order, where
    // capitals precede small letters, so "CSviaFcntlCheckArtefact" comes before
    // "CoveringMountArtefact"; a new class belongs at its place in that order. The names are
    // already known here, before any hook has been run by the load phase.
    EXPECT_EQ(loadHookClassNames(), (std::vector<std::string>{"ApplicationSymlinkArtefact",
                                                              "BackdoorPortArtefact",
                                                              "BootArgArtefact",
                                                              "CSFlagCheckArtefact",
                                                              "CSviaFcntlCheckArtefact",
                                                              "CoveringMountArtefact",
                                                              "CpuInfoItem",
                                                              "CurrentDeviceInfoItem",
                                                              "CustomJailBreak",
                                                              "DataFSMountOptionArtefacts",
                                                              "DebugPPIDArtefact",
                                                              "DeviceFolderArtefact",
                                                              "DisguisedThreadArtefact",
                                                              "DiskInfoItem",
                                                              "FileExistsArtefact",
                                                              "ForkArtefact",
                                                              "HiddenProcessArtefact",
                                                              "HiddenSocketArtefact",
                                                              "JailBreakInfoItem",
                                                              "LDIDSignedArtefact",
                                                              "LibInjectionArtefact",
                                                              "MemoryInfoItem",
                                                              "NetstatInfoItem",
                                                              "NonAppleDaemonArtifact",
                                                              "PackagedCodeChangedArtefact",
                                                              "PackagedCodeUnverifiedArtefact",
                                                              "PacketCaptureArtefact",
                                                              "PartialRunInfoItem",
                                                              "PersistenceArtefact",
                                                              "PosingProcessArtefact",
                                                              "ProcessListInfoItem",
                                                              "RootAccountArtefact",
                                                              "RootFSMountOptionArtefacts",
                                                              "ScratchProgramArtefact",
                                                              "SetIdProgramArtefact",
                                                              "SocketShellArtefact",
                                                              "StrangeLibraryArtefact",
                                                              "SupportInfoItem",
                                                              "SysctlArtefact",
                                                              "SysctlInfoItem",
                                                              "SystemInfoItem",
                                                              "TaskForPidZeroArtefact",
                                                              "TracedProcessArtefact",
                                                              "TrustStoreArtefact",
                                                              "UnownedSocketArtefact",
                                                              "VariableInfoItem",
                                                              "ZozezuListInfoItem"}));
    runLoadPhase();
    // 65 kernel variables, 3 system, 2 page sizes, 1 diagnostic, 7 processor, 7 memory, 4 disk,
    // 3 network, 7 About rows, the process row and the two security rows.
    EXPECT_EQ(InfoItemManager::numberOfInfoItems(), 102);
    // This id keeps its capitals, unlike a title passed through itemIdentifier, and must be
    // spelled exactly so.
    EXPECT_NE(InfoItemManager::getInfoItem("vexmoor.infoItem.ProcessList"), nullptr);
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.support.version")->title(), "Version");
}

}  // namespace
}  // namespace tarnwick
