/*
 * Feeds restlessAmong hand-written sightings of processes plus the pids still listed at the end,
 * and checks which program it reports as restless. The cases vary who started each copy and
 * whether earlier copies are gone. One loop runs the whole table, and the expected pids choose
 * what it checks: an empty list demands no finding, any other list demands one.
 */
#include "platform/linux/processes/restless_processes.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Each case: the processes a run of listings first saw, in order, and the last listing.
TEST(RestlessProcesses, ACopyThatStartsTheNextAndGoesIsRestless) {
    // The third value of a sighting is the parent pid, with 0 where the parent was not asked. In
    // the first case 41 names 40 as parent and 42 names 41, which makes one line of three copies.
    const struct {
        const char* what;
        std::vector<SampledProcess> seen;
        std::vector<std::int32_t> last;
        std::vector<std::int32_t> restless;
    } cases[] = {
        {"each copy started by the one before, the last still running",
         {{40, "/usr/local/bin/k", 39}, {41, "/usr/local/bin/k", 40}, {42, "/usr/local/bin/k", 41}},
         {1, 42},
         {40, 41, 42}},
        {"each copy left to pid 1 as its parent exits",
         {{40, "/usr/local/bin/k", 1}, {43, "/usr/local/bin/k", 1}, {47, "/usr/local/bin/k", 1}},
         {1},
         {40, 43, 47}},
        {"the first copy in the first listing, its parent not asked",
         {{40, "/usr/local/bin/k", 0}, {41, "/usr/local/bin/k", 1}, {42, "/usr/local/bin/k", 41}},
         {1},
         {40, 41, 42}},
        {"two copies in the first listing are two processes",
         {{40, "/usr/local/bin/k", 0}, {41, "/usr/local/bin/k", 0}, {42, "/usr/local/bin/k", 1}},
         {1},
         {}},
        {"a shell's loop stays the parent of every copy",
         {{40, "/usr/bin/sleep", 30}, {41, "/usr/bin/sleep", 30}, {42, "/usr/bin/sleep", 30}},
         {1, 30},
         {}},
        {"a daemon's workers stay listed",
         {{40, "/usr/sbin/agetty", 1}, {41, "/usr/sbin/agetty", 1}, {42, "/usr/sbin/agetty", 1}},
         {1, 40, 41, 42},
         {}},
        {"two copies are a program that started once more",
         {{40, "/usr/local/bin/k", 1}, {41, "/usr/local/bin/k", 40}},
         {1, 41},
         {}},
        {"copies of different programs are no line",
         {{40, "/usr/local/bin/a", 1}, {41, "/usr/local/bin/b", 40}, {42, "/usr/local/bin/c", 41}},
         {1},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = restlessAmong(c.seen, c.last);
        // Nothing may be read from found here, as an empty vector has no first element.
        if (c.restless.empty()) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].program, "/usr/local/bin/k");
        // Pids are compared in the order first seen, and a copy still running counts too: 42 is in
        // the first case's last listing and is expected all the same.
        EXPECT_EQ(found[0].pids, c.restless);
    }
}

}  // namespace
}  // namespace tarnwick
