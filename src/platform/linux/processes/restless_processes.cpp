/*
 * Picks out programs that keep replacing themselves with a new process. The sampled processes are
 * grouped by program in the order seen, and each group must pass three tests: enough copies, a
 * lineage among themselves or to pid 1, and no copy but the last still listed.
 */
#include "platform/linux/processes/restless_processes.hpp"

#include <algorithm>
#include <map>

namespace tarnwick {

std::vector<RestlessProgram> restlessAmong(const std::vector<SampledProcess>& seen,
                                           const std::vector<std::int32_t>& lastListing) {
    constexpr std::size_t kRestlessPids = 3;
    // The pointers lead into seen, which must not change while they are used. The map also puts
    // the result in order of program name.
    std::map<std::string, std::vector<const SampledProcess*>> byProgram;
    for (const auto& process : seen) {
        if (!process.program.empty()) byProgram[process.program].push_back(&process);
    }
    std::vector<RestlessProgram> restless;
    for (const auto& [program, copies] : byProgram) {
        // This also keeps begin() + 1 and end() - 1 below within the group.
        if (copies.size() < kRestlessPids) continue;
        const auto ofCopies = [&](std::int32_t pid) {
            return std::any_of(copies.begin(), copies.end(),
                               [&](const SampledProcess* c) { return c->pid == pid; });
        };
        const auto listed = [&](std::int32_t pid) {
            return std::binary_search(lastListing.begin(), lastListing.end(), pid);
        };
        // Pids 100, 101 and 102 with parents 50, 100 and 1 pass: the first copy's parent is not
        // looked at. Were 101 also started by 50, the group would fail, as it would with a parent
        // of 0, not asked.
        const bool lineage = std::all_of(
            copies.begin() + 1, copies.end(),
            [&](const SampledProcess* c) { return c->parent == 1 || ofCopies(c->parent); });
        const bool gone = std::none_of(copies.begin(), copies.end() - 1,
                                       [&](const SampledProcess* c) { return listed(c->pid); });
        if (!lineage || !gone) continue;
        RestlessProgram found{program, {}, 0};
        for (const auto* c : copies)
            found.pids.push_back(c->pid);
        restless.push_back(std::move(found));
    }
    return restless;
}

}  // namespace tarnwick
