#include "core/fact_catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/artefact_manager.hpp"
#include "core/fact_advice.hpp"
#include "core/profile.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/process_wide.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class FactCatalogueTest : public testing::TarnwickTest {};

// The fact's own entry, else its family's (the longest identifier ending in "." that begins it).
const CataloguedFact* entryOf(const std::string& identifier) {
    const CataloguedFact* found = nullptr;
    for (const auto& fact : factCatalogue()) {
        if (fact.identifier == identifier) return &fact;
        if (fact.identifier.ends_with('.') && identifier.starts_with(fact.identifier) &&
            (!found || fact.identifier.size() > found->identifier.size()))
            found = &fact;
    }
    return found;
}

// Each fact class registered under either profile declares the profiles, order number and usage
// the catalogue gives it (scripts/fact_table.py --registered compares what every sample device
// and the live host register, and the catalogue's entries that none registers).
TEST_F(FactCatalogueTest, RegisteredFactsDeclareWhatTheCatalogueSays) {
    for (const Profile* profile : {&Profile::phone(), &Profile::linuxHost()}) {
        resetProcessWideState();
        setCurrentProfile(*profile);
        runLoadPhase();
        for (const int usage : {kJailbreakUsage, kAnomalyUsage}) {
            for (const auto& [identifier, fact] :
                 *ArtefactManager::getAllArtefactsForUsage(usage)) {
                const CataloguedFact* entry = entryOf(identifier);
                ASSERT_NE(entry, nullptr) << identifier;
                const ProfileNames declared = fact->profiles();
                EXPECT_EQ(std::vector<std::string>(declared.begin(), declared.end()),
                          entry->profiles)
                    << identifier;
                EXPECT_GE(fact->orderNr(), entry->order) << identifier;
                EXPECT_LE(fact->orderNr(), entry->lastOrder.value_or(entry->order)) << identifier;
                const std::string usageName = usage == kJailbreakUsage ? "jailbreak" : "anomaly";
                EXPECT_NE(std::find(entry->usages.begin(), entry->usages.end(), usageName),
                          entry->usages.end())
                    << identifier;
            }
        }
    }
}

// Each entry says on Linux what it reads, unless the Linux profile says it does not apply there,
// and why it matters comes from the advice, not from the catalogue.
TEST_F(FactCatalogueTest, EveryEntryReadsSomethingOnLinuxOrDoesNotApplyAndHasAdvice) {
    const auto& notApplicable = Profile::linuxHost().notApplicable;
    for (const auto& fact : factCatalogue()) {
        const bool applies =
            std::none_of(notApplicable.begin(), notApplicable.end(), [&](const auto& entry) {
                return entry.first == fact.identifier ||
                       (fact.identifier.ends_with('.') && entry.first.starts_with(fact.identifier));
            });
        EXPECT_EQ(fact.reads.empty(), !applies) << fact.identifier;
        EXPECT_TRUE(factAdvice(fact.identifier)) << fact.identifier;
    }
}

TEST_F(FactCatalogueTest, FactsHelpListsEveryEntry) {
    const auto run =
        testing::shell("COLUMNS=200 " + testing::quoted(TARNWICK_BINARY) + " facts --help");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const auto& fact : factCatalogue())
        EXPECT_NE(run.out.find(" " + fact.identifier + "\n"), std::string::npos) << fact.identifier;
    EXPECT_NE(run.out.find("    Does not apply on Linux\n"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
