// What the hidden-process fact's sweep costs when the kernel's task count and the listing
// disagree: every id up to the largest one the kernel hands out asked with signal 0, on the live
// host's /proc and on a planted process tree below another root (the tests').
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/linux_device.hpp"

namespace tarnwick {
namespace {

void sweep(benchmark::State& state, LinuxDevice& device) {
    const std::int32_t last = device.largestPid();
    for (auto _ : state)
        benchmark::DoNotOptimize(device.answeringIds(last));
    state.counters["ids"] = last;
}

void BM_HiddenProcessSweepLive(benchmark::State& state) {
    LinuxDevice device{LinuxRoots{}};
    sweep(state, device);
}
BENCHMARK(BM_HiddenProcessSweepLive)->Unit(benchmark::kMillisecond);

// A planted tree of a few processes below another root: each id is looked up there.
void BM_HiddenProcessSweepPlanted(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() /
                      ("tarnwick-sweep-bench-" + std::to_string(::getpid()));
    for (const char* pid : {"1", "2", "300", "30000"})
        std::filesystem::create_directories(root / "proc" / pid);
    {
        LinuxRoots roots;
        roots.proc = root / "proc";
        LinuxDevice device{roots};
        sweep(state, device);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_HiddenProcessSweepPlanted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
