/*
 * Runs forRangesInParallel over counts below, at and above the grain and checks, through atomic
 * counters shared by the callbacks, that each item is visited exactly once and that an exception
 * from a range reaches the caller.
 */
#include "foundation/parallel_ranges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace tarnwick {
namespace {

TEST(ParallelRanges, EveryItemIsWorkedOnceWhateverTheGrain) {
    for (const auto& [count, grain] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 8}, {1, 8}, {7, 8}, {8, 8}, {9, 8}, {10000, 256}, {10000, 1}, {5, 0}}) {
        std::vector<std::atomic<int>> seen(count);
        forRangesInParallel(count, grain, [&](std::size_t begin, std::size_t end) {
            ASSERT_LT(begin, end);
            // Grain 0 acts as 1, so {5, 0} must come out as five ranges of one item.
            ASSERT_LE(end - begin, std::max<std::size_t>(grain, 1));
            for (std::size_t i = begin; i < end; ++i)
                ++seen[i];
        });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << "item " << i << " of " << count << ", grain " << grain;
    }
}

TEST(ParallelRanges, AFailingRangeReachesTheCallerOnceEveryThreadStopped) {
    std::atomic<int> running{0};
    EXPECT_THROW(forRangesInParallel(1000, 1,
                                     [&](std::size_t begin, std::size_t) {
                                         ++running;
                                         // With grain 1, begin can be any index, so up to ten
                                         // ranges throw: 10, 110 and so on to 910.
                                         if (begin % 100 == 10) {
                                             // Counted down before the throw, so a value above 0
                                             // after the call means a callback was still running.
                                             --running;
                                             throw std::runtime_error("unreadable");
                                         }
                                         --running;
                                     }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

}  // namespace
}  // namespace tarnwick
