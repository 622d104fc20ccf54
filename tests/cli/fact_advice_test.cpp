/*
 * Checks that advice exists for the facts the program reports, by running it on each sample device
 * and on the live host and counting keys in its JSON. It then reads the advice list itself and
 * looks for each identifier in the manual's source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/property_list.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using testing::Outcome;
using testing::shell;

int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    // The search resumes one character on, so overlapping matches would count too.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Every fact registered on every sample device and on the live host says why it matters and
// what to do, and the manual lists every entry.
TEST(FactAdvice, EveryRegisteredFactHasAnEntryAndTheManualListsThem) {
    std::vector<std::string> devices;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_DEVICES))
        devices.push_back(" --device " + testing::quoted(entry.path().string()));
    devices.push_back("");  // the live host
    for (const auto& device : devices) {
        const Outcome run =
            shell(testing::quoted(TARNWICK_BINARY) + " facts --json --log /dev/null" + device);
        // Both 0 and 1 are accepted, since a device with failing facts is still a valid sample
        // here.
        ASSERT_LE(run.status, 1) << device << run.out.substr(0, 300);
        const int facts = occurrences(run.out, "\"identifier\":");
        // Without this floor, a run that printed no facts would pass the two comparisons below
        // with 0 equal to 0.
        EXPECT_GT(facts, 10) << device;
        EXPECT_EQ(occurrences(run.out, "\"why\":"), facts) << device;
        EXPECT_EQ(occurrences(run.out, "\"whatToDo\":"), facts) << device;
    }
    std::ifstream in(std::filesystem::path(TARNWICK_SOURCE_RESOURCES) / "../docs/tarnwick.1");
    const std::string manual((std::istreambuf_iterator<char>(in)), {});
    const Value advice =
        readPropertyListFile(std::filesystem::path(TARNWICK_SOURCE_RESOURCES) / "FactAdvice.plist");
    ASSERT_TRUE(advice.asDictionary());
    for (const auto& [identifier, entry] : *advice.asDictionary()) {
        EXPECT_NE(manual.find(identifier), std::string::npos) << identifier;
        // Both texts have to be there; the identifier is printed to show which entry lacks one.
        EXPECT_TRUE(entry.find("Why") && entry.find("Do")) << identifier;
    }
}

}  // namespace
}  // namespace tarnwick
