#include "checks/hidden_process_artefact.hpp"

#include <algorithm>

#include "checks/not_examined.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("HiddenProcessArtefact", &HiddenProcessArtefact::load);

bool listed(const std::vector<std::int32_t>& sortedPids, std::int32_t pid) {
    return std::binary_search(sortedPids.begin(), sortedPids.end(), pid);
}

std::vector<std::int32_t> sorted(std::vector<std::int32_t> pids) {
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A thread answers for its id too but is never listed: it is part of the process whose id its
// thread group names. An id whose thread group cannot be read is not known to be a thread.
bool isThreadOfAnotherProcess(std::int32_t pid) {
    const auto group = currentDevice().threadGroupOf(pid);
    return group && *group != 0 && *group != pid;
}

// Whether the kernel's count of its threads is what the listed processes run between them: no
// task hides from the count, so a match clears the host without asking every id.
bool listingAccountsForEveryTask(const std::vector<std::int32_t>& listing) {
    const auto tasks = currentDevice().taskCount();
    if (!tasks) return false;
    std::int64_t counted = 0;
    for (const std::int32_t pid : listing) {
        const std::int32_t threads = currentDevice().threadCountOf(pid);
        if (threads <= 0) return false;
        counted += threads;
    }
    return counted == *tasks;
}

// A mount over /proc/PID shows another folder in place of the process's own: whatever lists
// processes then reads nothing of it. Nothing the system runs mounts there.
std::vector<std::string> coveredProcesses() {
    constexpr std::string_view kProc = "/proc/";
    const auto all = currentDevice().mounts();
    if (!all) return unansweredLines("the mounts", all.why());
    std::vector<std::string> lines;
    for (const auto& mount : *all) {
        if (!mount.mountPoint.starts_with(kProc)) continue;
        const std::string_view rest = std::string_view(mount.mountPoint).substr(kProc.size());
        const std::string_view id = rest.substr(0, rest.find('/'));
        if (id.empty() || id.find_first_not_of("0123456789") != std::string_view::npos) continue;
        std::int32_t pid = 0;
        for (const char c : id.substr(0, 9))
            pid = pid * 10 + (c - '0');
        lines.push_back(
            format("Hidden process: a mount of %s (%s) covers %s; pid %d %s", mount.source,
                   mount.fileSystem, mount.mountPoint, pid,
                   currentDevice().processAnswers(pid) ? "answers" : "does not answer"));
    }
    return lines;
}

// Each listed process's threads name their children: a child that the listing leaves out, still
// there and still unlisted when the listing is read again, is hidden from the listing alone. The
// pids named so, sorted.
std::vector<std::int32_t> addUnlistedChildren(const std::vector<std::int32_t>& listing,
                                              std::vector<std::string>& lines) {
    std::vector<std::int32_t> named;
    std::vector<std::pair<std::int32_t, std::int32_t>> unlisted;  // child, parent
    for (const std::int32_t pid : listing) {
        for (const std::int32_t child : currentDevice().childProcessIds(pid)) {
            if (!listed(listing, child)) unlisted.emplace_back(child, pid);
        }
    }
    if (unlisted.empty()) return named;
    const auto relisted = relistedProcessIds();
    const auto after = sorted(relisted ? *relisted : std::vector<std::int32_t>{});
    for (const auto& [child, parent] : unlisted) {
        if (listed(after, child)) continue;
        const auto path = executablePathOfPid(child);
        // A child that ended meanwhile neither answers nor shows its program.
        if (!path && !currentDevice().processAnswers(child)) continue;
        lines.push_back(format("Hidden process: pid %d (%s) is a child of pid %d but is not listed",
                               child, path ? *path : std::string("executable unreadable"), parent));
        named.push_back(child);
    }
    return sorted(std::move(named));
}

// A program that keeps changing its pid stays under no pid long enough to be read: what stays is
// the program itself and its line of copies, each started by the one before or left to pid 1.
void addRestlessPrograms(std::vector<std::string>& lines) {
    for (const auto& restless : currentDevice().restlessPrograms()) {
        const auto package = currentDevice().packageOfFile(restless.program);
        std::string pids;
        for (const std::int32_t pid : restless.pids)
            pids += (pids.empty() ? "" : ", ") + std::to_string(pid);
        lines.push_back(
            format("Restless process: %s (%s) ran under %d pids in %d ms, each gone "
                   "as the next started: %s",
                   restless.program, package ? "package " + *package : "no package",
                   static_cast<int>(restless.pids.size()),
                   static_cast<int>(restless.seconds * 1000 + 0.5), pids));
    }
}

}  // namespace

HiddenProcessArtefact::HiddenProcessArtefact()
    : FixedArtefact({"vexmoor.artefact.hiddenprocess", "No hidden process found",
                     "Found hidden process", 604, kLinuxProfile}) {}

void HiddenProcessArtefact::load() {
    addArtefactToRegistry(std::make_shared<HiddenProcessArtefact>(), kJailbreakUsage);
}

bool HiddenProcessArtefact::getFact() {
    std::vector<std::string> lines = coveredProcesses();
    addRestlessPrograms(lines);
    const auto listing = listedProcessIds();
    // A host lists at least the process that asks: no listing at all is no pass.
    if (!listing || listing->empty()) {
        addUnanswered(lines, "the process listing", {"the device lists no processes"});
        return verdictFromLines(std::move(lines));
    }
    const auto before = sorted(*listing);
    const auto children = addUnlistedChildren(before, lines);
    if (listingAccountsForEveryTask(before)) return verdictFromLines(std::move(lines));
    // A count that differs (a hidden task, or one that started or ended while counting): every id
    // from 1 to the probe's gap above the highest listed one, at most the largest id the kernel
    // hands out, is asked with one signal-0 call (0.2 µs on hardware, 4 µs in a paravirtualised
    // VM).
    // A recording answers only for the ids it holds: those are asked, not the billions of ids
    // its highest pid and largest id would span.
    const std::int64_t last = std::min<std::int64_t>(currentDevice().largestPid(),
                                                     std::int64_t{before.back()} + kProbeGap);
    std::vector<std::int32_t> unlisted;
    for (const std::int32_t pid : currentDevice().answeringIds(static_cast<std::int32_t>(last))) {
        if (!listed(before, pid) && !listed(children, pid) && !isThreadOfAnotherProcess(pid))
            unlisted.push_back(pid);
    }
    if (unlisted.empty()) return verdictFromLines(std::move(lines));
    // A process that started after the listing was read is listed now; one that ended answers
    // no more.
    const auto relisted = relistedProcessIds();
    const auto after = sorted(relisted ? *relisted : std::vector<std::int32_t>{});
    for (const std::int32_t pid : unlisted) {
        if (listed(after, pid) || !currentDevice().processAnswers(pid)) continue;
        const auto path = executablePathOfPid(pid);
        lines.push_back(format("Hidden process: pid %d (%s) answers but is not listed", pid,
                               path ? *path : std::string("executable unreadable")));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
