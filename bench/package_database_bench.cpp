// What reading the host's package database costs: every dpkg list read and parsed, as a run
// without a cache (or after an upgrade) does, and the warm case, where every package's record
// comes from the cache file of an earlier run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/packages/package_database.hpp"

namespace tarnwick {
namespace {

void BM_PackageDatabaseReadsEveryList(benchmark::State& state) {
    for (auto _ : state) {
        DebianPackageDatabase packages("/var/lib/dpkg");
        benchmark::DoNotOptimize(packages.packagesOf("/usr/bin/ls"));
    }
}
BENCHMARK(BM_PackageDatabaseReadsEveryList)->Unit(benchmark::kMillisecond);

// The cache lives in a private folder only root may change, as the program's own does.
void BM_PackageDatabaseFromItsCache(benchmark::State& state) {
    if (::geteuid() != 0) return state.SkipWithError("the cache is root's");
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarnwick-packages-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    DebianPackageDatabase("/var/lib/dpkg", folder / "packages").packagesOf("/usr/bin/ls");
    for (auto _ : state) {
        DebianPackageDatabase packages("/var/lib/dpkg", folder / "packages");
        benchmark::DoNotOptimize(packages.packagesOf("/usr/bin/ls"));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PackageDatabaseFromItsCache)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
