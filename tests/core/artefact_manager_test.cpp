/*
 * Pins how artefacts are stored per usage and found again by id. Stubs with a fixed fact go in
 * through Artefact's static call and are read back through ArtefactManager, so the tests share its
 * registry and the captured log. Usages 1 and 0 keep separate entries, and a lookup by id favours
 * usage 1.
 */
#include "core/artefact_manager.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class ArtefactManagerTest : public testing::TarnwickTest {};

TEST_F(ArtefactManagerTest, LookupPrefersTheJailbreakUsage) {
    Artefact::addArtefactToRegistry(
        std::make_shared<testing::StubArtefact>("vexmoor.artefact.both", true), 1);
    // The same id under usage 0, though registered later, neither replaces nor hides the usage 1
    // entry.
    Artefact::addArtefactToRegistry(
        std::make_shared<testing::StubArtefact>("vexmoor.artefact.both", false), 0);
    EXPECT_TRUE(ArtefactManager::getFactForArtefact("vexmoor.artefact.both"));
    EXPECT_EQ(ArtefactManager::getArtefact("vexmoor.artefact.both")->getFact(), true);
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefactsForUsage(1), 1);
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefactsForUsage(0), 1);
    // An unregistered id reads as false, just like a failed fact; only the null from getArtefact
    // tells them apart.
    EXPECT_FALSE(ArtefactManager::getFactForArtefact("vexmoor.artefact.never"));
    EXPECT_EQ(ArtefactManager::getArtefact("vexmoor.artefact.BOTH"), nullptr);
}

TEST_F(ArtefactManagerTest, ReplacementAndUsagesThatAreNotUsages) {
    auto first = std::make_shared<testing::StubArtefact>("vexmoor.artefact.x", true);
    auto second = std::make_shared<testing::StubArtefact>("vexmoor.artefact.x", false);
    // With no usage argument the artefact lands under usage 1.
    Artefact::addArtefactToRegistry(first);
    Artefact::addArtefactToRegistry(second);
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefacts(), 1);
    EXPECT_EQ(ArtefactManager::getArtefact("vexmoor.artefact.x"), second);
    EXPECT_EQ(&ArtefactManager::getAllArtefacts(), ArtefactManager::getAllArtefactsForUsage(1));

    clearLog();
    Artefact::addArtefactToRegistry(
        std::make_shared<testing::StubArtefact>("vexmoor.artefact.y", false), 2);
    // Usage 2 is still logged, yet nothing is stored: its list is null rather than empty.
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_TRUE(logLines()[0].starts_with("Adding Artefact: <StubArtefact: 0x")) << logLines()[0];
    EXPECT_TRUE(logLines()[0].ends_with("> for 2"));
    EXPECT_EQ(ArtefactManager::getArtefact("vexmoor.artefact.y"), nullptr);
    EXPECT_EQ(ArtefactManager::getAllArtefactsForUsage(2), nullptr);
    EXPECT_EQ(ArtefactManager::getAllArtefactsForUsage(-1), nullptr);
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefactsForUsage(2), 0);
    EXPECT_EQ(first->orderNr(), 23);
    first->setDetails(std::vector<std::string>{"line"});
    EXPECT_EQ(first->details()->front(), "line");
}

}  // namespace
}  // namespace tarnwick
