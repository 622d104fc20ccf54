/*
 * Pins down which facts a phone has, against a catalogue written out by hand. One test runs the
 * program on each phone sample and compares its JSON facts with the catalogue, then its two fact
 * screens and its metrics with those same facts. The other works inside the process: it runs the
 * load phase under two profiles and looks at what the manager has registered. File facts are kept
 * out of the catalogue comparison in both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/process_wide.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using testing::Outcome;

// Standard error is merged into the output, so a failed assertion that prints it also shows the
// program's complaints.
Outcome tarnwick(const std::string& arguments) {
    return testing::shell(testing::quoted(TARNWICK_BINARY) + " " + arguments +
                          " --log /dev/null 2>&1");
}

// Compared member by member, so a check that moves to another usage or order number fails the test
// even if its identifier is right.
struct Fact {
    int usage;
    int orderNr;
    std::string identifier;
    bool operator==(const Fact&) const = default;
};

// The phone's catalogue of checks, by usage and order number; the file facts come on top.
std::vector<Fact> phoneCatalogue(bool tamperedAtStartUp) {
    std::vector<Fact> facts;
    for (const char* argument :
         {"cs_enforcement_disable", "amfi_get_out_of_my_way", "PE_i_can_has_debugger", "(null)"})
        facts.push_back({1, 400, std::string("vexmoor.artefact.sysctl.") + argument});
    facts.push_back({1, 600, "vexmoor.artefact.symlinksApplication"});
    for (const char* name : {"ldidsigned", "fork"})
        facts.push_back({1, 601, std::string("vexmoor.artefact.") + name});
    // A sample tampered with at start-up has this identifier twice: here under usage 1, and under
    // usage 0 in the list at the end, where it is always present.
    if (tamperedAtStartUp) facts.push_back({1, 601, "vexmoor.artefact.csviafcntl"});
    facts.push_back({1, 700, "vexmoor.artefact.datafs.nosuid.nodev"});
    facts.push_back({1, 701, "vexmoor.artefact.rootfs.ro"});
    facts.push_back({1, 703, "vexmoor.artefact.taskForPidZero"});
    // The order numbers follow the list, from 900 for device and 901 for pipe up to 911 for vnode,
    // so a policy inserted in the middle shifts those after it.
    int order = 900;
    for (const char* policy : {"device", "pipe", "posixsem", "posixshm", "proc", "socket", "system",
                               "sysvmsg", "sysvsem", "sysvshm", "vm", "vnode"}) {
        facts.push_back(
            {1, order++,
             std::string("vexmoor.artefact.sysctl.security.mac.") + policy + "_enforce.1"});
    }
    for (const char* name : {"injected", "csflags", "nonappledaemon", "debugppid", "csviafcntl"})
        facts.push_back({0, 601, std::string("vexmoor.artefact.") + name});
    return facts;
}

// Returns the first capture group of each match, so a pattern needs one. The iterator keeps a
// pointer to the expression, which is why that is a named local and not a temporary.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1]);
    return found;
}

// Each phone sample's facts are the catalogue's and the file facts, no more; its two fact
// screens list exactly those facts, in the order of their order numbers, and its metrics too,
// with the file facts folded.
TEST(PhoneFacts, EverySampleShowsTheCatalogueExactly) {
    const struct {
        const char* device;
        bool tamperedAtStartUp;
    } samples[] = {{"iphone6s-stock.plist", false},
                   {"iphone6s-taurine.plist", false},
                   {"iphone6s-debugged.plist", false},
                   {"iphone6s-tampered.plist", true},
                   {"iphone6s-custom.plist", false}};
    for (const auto& [device, tampered] : samples) {
        const std::string on = " --device " + testing::quoted(testing::sampleDevice(device));
        const Outcome facts = tarnwick("facts --json" + on);
        ASSERT_LE(facts.status, 1) << facts.out;
        // Relies on the program writing these four keys next to each other in this order; a key
        // put between them would leave no rows at all.
        const std::regex row(
            R"x(\{"usage":(\d),"usageName":"[a-z]+","orderNr":(\d+),"identifier":"([^"]+)")x");
        std::vector<Fact> checks;
        std::map<int, std::vector<int>> orders;
        for (auto it = std::sregex_iterator(facts.out.begin(), facts.out.end(), row);
             it != std::sregex_iterator(); ++it) {
            const Fact fact{std::stoi((*it)[1]), std::stoi((*it)[2]), (*it)[3]};
            // File facts count here, though they are left out of checks, so the ordering test
            // covers every row read.
            orders[fact.usage].push_back(fact.orderNr);
            if (!fact.identifier.starts_with("vexmoor.artefact.file")) checks.push_back(fact);
        }
        // Works on a copy and breaks ties by identifier, because several checks share an order
        // number such as 601. The caller's list keeps the program's order, which the metrics
        // comparison needs.
        const auto sortedByUsage = [](std::vector<Fact> list) {
            std::sort(list.begin(), list.end(), [](const Fact& a, const Fact& b) {
                return std::tie(a.usage, a.orderNr, a.identifier) <
                       std::tie(b.usage, b.orderNr, b.identifier);
            });
            return list;
        };
        EXPECT_EQ(sortedByUsage(checks), sortedByUsage(phoneCatalogue(tampered))) << device;
        for (const auto& [usage, numbers] : orders)
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << device << usage;

        // Excluding braces keeps a match within one fact's object, so a usage can't be paired with
        // the title of a later fact. The title part steps over escaped quotes.
        const auto titlesOfUsage = [&](int usage) {
            return matches(facts.out, "\"usage\":" + std::to_string(usage) +
                                          R"x(,[^{}]*?"title":"((?:[^"\\]|\\.)*)")x");
        };
        const struct {
            const char* row;
            int usage;
        } screens[] = {{"Jailbreak", 1}, {"Anomalies", 0}};
        for (const auto& [screenRow, usage] : screens) {
            const Outcome screen =
                tarnwick("show overview --open " + std::string(screenRow) + " --json" + on);
            ASSERT_EQ(screen.status, 0) << screen.out;
            // Titles are compared still escaped, as both outputs are JSON. Whole lists are
            // compared, so a missing, extra or misplaced row fails.
            EXPECT_EQ(matches(screen.out, R"x("title":"((?:[^"\\]|\\.)*)","value")x"),
                      titlesOfUsage(usage))
                << device << " " << screenRow;
        }
        const Outcome metrics = tarnwick("metrics" + on);
        ASSERT_EQ(metrics.status, 0) << metrics.out;
        // The metrics fold the file facts into one per kind of list.
        std::vector<std::string> folded = {"vexmoor.artefact.jailbreakFiles",
                                           "vexmoor.artefact.fileExists",
                                           "vexmoor.artefact.fileDoesNotExists"};
        // Appended in the order the facts were printed, after the three folded names, which is the
        // order the metrics must have.
        for (const auto& check : checks)
            folded.push_back(check.identifier);
        EXPECT_EQ(matches(metrics.out, R"x(\ntarnwick_fact\{identifier="([^"]+)")x"), folded)
            << device;
    }
}

class ProfileFacts : public testing::TarnwickTest {};

// Every fact class loads, whatever device it is on; a fact of the Linux host declares its profile
// and is registered there alone.
TEST_F(ProfileFacts, EachProfileRegistersItsOwnFacts) {
    // Reads the manager's current registrations, so the same lambda gives other results after
    // another load phase.
    const auto checks = [](int usage) {
        std::vector<std::string> identifiers;
        for (const auto& [identifier, fact] : *ArtefactManager::getAllArtefactsForUsage(usage)) {
            if (!identifier.starts_with("vexmoor.artefact.file")) identifiers.push_back(identifier);
        }
        return identifiers;
    };
    // No profile is chosen before this first load, so it runs under the one the fixture leaves in
    // place, and the result must match the phone's catalogue.
    runLoadPhase();
    std::vector<std::string> phone;
    for (const auto& fact : phoneCatalogue(false))
        phone.push_back(fact.identifier);
    auto registered = checks(kJailbreakUsage);
    const auto anomalies = checks(kAnomalyUsage);
    registered.insert(registered.end(), anomalies.begin(), anomalies.end());
    // Both lists are sorted because only membership matters here; the order is tested on the
    // program's output above.
    std::sort(phone.begin(), phone.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, phone);

    // Clears the first load's registrations, so that what is found below comes from the second
    // load. The profile is set after the reset and before the load, since facts are registered
    // according to it.
    resetProcessWideState();
    setCurrentProfile(Profile::linuxHost());
    runLoadPhase();
    for (const char* host : {"hiddenprocess", "backdoorport", "rootaccount", "scratchprogram",
                             "setidprogram", "persistence", "disguisedthread", "tracedprocess"})
        EXPECT_NE(ArtefactManager::getArtefact(std::string("vexmoor.artefact.") + host), nullptr)
            << host;
    // The phone's facts keep their rows on Linux.
    EXPECT_NE(ArtefactManager::getArtefact("vexmoor.artefact.fork"), nullptr);
}

}  // namespace
}  // namespace tarnwick
