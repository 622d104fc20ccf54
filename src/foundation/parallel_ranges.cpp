/*
 * Threads share one atomic counter that holds the start of the next unclaimed range. Each thread
 * claims a range by adding the grain and comes back for more when done, so a slow range delays
 * only its own thread. The calling thread works beside its helpers and joins them before it
 * returns or rethrows.
 */
#include "foundation/parallel_ranges.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {

void forRangesInParallel(std::size_t count, std::size_t grain,
                         const std::function<void(std::size_t begin, std::size_t end)>& work) {
    if (count == 0) return;
    grain = std::max<std::size_t>(grain, 1);
    // Rounds up without the sum count + grain - 1, which could overflow: 10 items at grain 4 give
    // 9 / 4 + 1 = 3 ranges.
    const std::size_t ranges = (count - 1) / grain + 1;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const auto threads =
        static_cast<unsigned>(std::min<std::size_t>({processors, kMaxRangeThreads, ranges}));
    std::atomic<std::size_t> next{0};
    std::mutex failure;
    std::exception_ptr first;
    const auto takeRanges = [&] {
        for (std::size_t begin = next.fetch_add(grain); begin < count;
             begin = next.fetch_add(grain)) {
            try {
                work(begin, std::min(count, begin + grain));
            } catch (...) {
                const std::lock_guard lock(failure);
                if (!first) first = std::current_exception();
                // The other ranges are left: the caller learns of the failure, not a partial
                // result.
                next.store(count);
            }
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(takeRanges);
        } catch (const std::system_error&) {
            break;
        }
    }
    takeRanges();
    // Destroying the jthreads joins them, so first can be read without the lock.
    helpers.clear();
    if (first) std::rethrow_exception(first);
}

}  // namespace tarnwick
