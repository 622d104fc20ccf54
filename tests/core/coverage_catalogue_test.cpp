/*
 * Checks the mapping between techniques and facts in both directions against what the Linux
 * profile registers: entries must name registered facts, and facts that apply on Linux must be
 * named by some technique. Family lookup is tried on a small catalogue built by hand, and the
 * phone profile is expected to have no catalogue.
 */
#include "core/coverage_catalogue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/load_phase.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class CoverageCatalogueTest : public testing::TarnwickTest {
  protected:
    // Every fact the Linux profile registers, by identifier.
    std::map<std::string, std::shared_ptr<Artefact>> linuxFacts() {
        // The profile has to be set before the load phase registers facts;
        // CoverageCatalogue::current() depends on it as well.
        setCurrentProfile(Profile::linuxHost());
        runLoadPhase();
        std::map<std::string, std::shared_ptr<Artefact>> facts;
        for (const int usage : {kJailbreakUsage, kAnomalyUsage}) {
            for (const auto& [id, artefact] : *ArtefactManager::getAllArtefactsForUsage(usage))
                facts.emplace(id, artefact);
        }
        return facts;
    }
};

TEST_F(CoverageCatalogueTest, EveryRowNamesRegisteredFactsAndEveryLinuxFactATechnique) {
    const auto facts = linuxFacts();
    const CoverageCatalogue* catalogue = CoverageCatalogue::current();
    ASSERT_NE(catalogue, nullptr);
    std::set<std::string> ids;
    for (const auto& technique : catalogue->techniques()) {
        // insert reports false for an id already in the set, which exposes a duplicate.
        EXPECT_TRUE(ids.insert(technique.id).second) << "twice: " << technique.id;
        EXPECT_FALSE(technique.name.empty()) << technique.id;
        EXPECT_FALSE(technique.leftOut.empty()) << technique.id;
        const std::set<std::string> states = {"covered", "partly", "out of reach"};
        EXPECT_TRUE(states.contains(technique.state)) << technique.id << ": " << technique.state;
        // A technique judged by no fact is out of reach, and only then.
        EXPECT_EQ(technique.facts.empty(), technique.state == "out of reach") << technique.id;
        for (const auto& entry : technique.facts) {
            const bool family = entry.ends_with('*');
            const std::string prefix = family ? entry.substr(0, entry.size() - 1) : entry;
            // The map is sorted, so identifiers sharing a prefix stand together and the first one
            // not below it settles the question: "a.kit.*" gives "a.kit.", and "a.kit./dev/.x"
            // would match. An entry without a star must equal the identifier found.
            const auto match = facts.lower_bound(prefix);
            const bool named = match != facts.end() &&
                               (family ? match->first.starts_with(prefix) : match->first == entry);
            EXPECT_TRUE(named) << technique.id << " names no registered fact: " << entry;
        }
    }
    // Keeps the loop above from passing on an empty or badly shortened catalogue.
    EXPECT_GT(ids.size(), 200u);
    for (const auto& [id, artefact] : facts) {
        // A fact with no counterpart on Linux holds by construction and judges nothing.
        if (artefact->notApplicableReason()) continue;
        EXPECT_FALSE(catalogue->techniquesOf(id).empty()) << id << " names no technique";
    }
}

TEST_F(CoverageCatalogueTest, AFamilyEntryNamesEveryFactOfItsPrefix) {
    const CoverageCatalogue catalogue({
        {"T1", "One", "partly", {"a.kit.*", "a.exact"}, "e", "l"},
        {"T2", "Two", "covered", {"a.exact"}, "e", "l"},
    });
    EXPECT_EQ(catalogue.techniquesOf("a.kit./dev/.x"), std::vector<std::string>{"T1"});
    EXPECT_EQ(catalogue.techniquesOf("a.exact"), (std::vector<std::string>{"T1", "T2"}));
    // Begins with "a.exact", but an entry without a star covers no longer identifiers.
    EXPECT_TRUE(catalogue.techniquesOf("a.exactly").empty());
}

TEST_F(CoverageCatalogueTest, ThePhoneProfileMapsNoTechniques) {
    setCurrentProfile(Profile::phone());
    EXPECT_EQ(CoverageCatalogue::current(), nullptr);
}

}  // namespace
}  // namespace tarnwick
