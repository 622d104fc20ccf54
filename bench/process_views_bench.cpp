// What the two process readings beside the listing cost on the live host: every listed
// process's children (one small read per thread), and the sampling of the listing that catches
// a program changing its pid (its pauses are most of it).
#include <benchmark/benchmark.h>

#include "platform/linux/linux_device.hpp"

namespace tarnwick {
namespace {

void BM_ChildrenOfEveryListedProcess(benchmark::State& state) {
    LinuxDevice device{LinuxRoots{}};
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto pids = device.processIds().value_or(std::vector<std::int32_t>{});
        processes = pids.size();
        for (const std::int32_t pid : pids)
            benchmark::DoNotOptimize(device.childProcessIds(pid));
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ChildrenOfEveryListedProcess)->Unit(benchmark::kMillisecond);

void BM_RestlessSampling(benchmark::State& state) {
    LinuxDevice device{LinuxRoots{}};
    for (auto _ : state)
        benchmark::DoNotOptimize(device.restlessPrograms());
}
BENCHMARK(BM_RestlessSampling)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tarnwick
