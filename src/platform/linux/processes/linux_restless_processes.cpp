// Programs that keep changing their pid, caught by a short run of listings: what stays is the
// program and the line of copies that start one another.

#include <chrono>
#include <thread>
#include <unordered_set>

#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/restless_processes.hpp"

namespace tarnwick {

std::vector<RestlessProgram> LinuxDevice::restlessPrograms() {
    // Twelve listings 2 ms apart see a program that starts a new copy of itself every few ms under
    // several pids; each listing costs a tenth of a millisecond on a host of a few hundred
    // processes. The first listing's programs are read (one link each, the first copy's parent
    // is not asked); after it only the pids new since.
    constexpr int kListings = 12;
    constexpr auto kPause = std::chrono::milliseconds(2);
    const auto start = std::chrono::steady_clock::now();
    auto listing = readProcessListing();
    if (!listing) return {};
    std::unordered_set<std::int32_t> known(listing->begin(), listing->end());
    std::vector<SampledProcess> seen;
    for (const std::int32_t pid : *listing) {
        if (auto program = readExecutablePath(pid)) seen.push_back({pid, std::move(*program), 0});
    }
    for (int i = 1; i < kListings; ++i) {
        std::this_thread::sleep_for(kPause);
        auto next = readProcessListing();
        if (!next) return {};
        listing = std::move(next);
        for (const std::int32_t pid : *listing) {
            if (!known.insert(pid).second) continue;
            const auto program = readExecutablePath(pid);
            const auto status = readProcessStatus(pid);
            if (program && status) seen.push_back({pid, *program, status->parentPid});
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    auto restless = restlessAmong(seen, *listing);
    for (auto& program : restless)
        program.seconds = took.count();
    return restless;
}

}  // namespace tarnwick
