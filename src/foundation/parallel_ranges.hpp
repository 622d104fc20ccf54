#pragma once

#include <cstddef>
#include <functional>

namespace tarnwick {

// Runs work(begin, end) over ranges of at most `grain` items that together cover [0, count), each
// range once, on as many threads as the machine has processors (at most kMaxRangeThreads, the
// caller's among them). Made for work bound by system calls, where a virtual machine's cost per
// call dominates: stat'ing thousands of files. The work must write only what its range owns.
// The first exception a range throws is thrown again here, once every thread has stopped; a
// thread that cannot be started leaves its share to the others.
inline constexpr unsigned kMaxRangeThreads = 4;
void forRangesInParallel(std::size_t count, std::size_t grain,
                         const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace tarnwick
