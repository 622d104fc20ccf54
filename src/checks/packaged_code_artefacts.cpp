/*
 * Splits one device answer, the integrity of packaged files, between two facts. The first reports
 * files that differ from their package and digest cache entries that contradict them; the second
 * reports files that are missing or were not compared. Each asks the device for itself and keeps
 * no result between calls. When the device gives no answer, both report the same unanswered trace,
 * so one unreadable source can show up under both facts.
 */
#include "checks/packaged_code_artefacts.hpp"

#include "checks/not_examined.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoadChanged("PackagedCodeChangedArtefact", &PackagedCodeChangedArtefact::load);
const LoadHook kLoadUnverified("PackagedCodeUnverifiedArtefact",
                               &PackagedCodeUnverifiedArtefact::load);

}  // namespace

PackagedCodeChangedArtefact::PackagedCodeChangedArtefact()
    : FixedArtefact({"vexmoor.artefact.packagedcode",
                     "Packaged programs and libraries match their packages",
                     "Found packaged program or library changed on disk", 624, kLinuxProfile}) {}

void PackagedCodeChangedArtefact::load() {
    addArtefactToRegistry(std::make_shared<PackagedCodeChangedArtefact>(), kJailbreakUsage);
}

bool PackagedCodeChangedArtefact::getFact() {
    if (notApplicable()) return true;
    const auto integrity = currentDevice().packagedCodeIntegrity();
    // Returning here keeps the code below from dereferencing an absent answer. If the reason says
    // the trace does not apply, the list handed on is empty.
    if (!integrity) return verdictFromLines(unansweredLines("the packaged files", integrity.why()));
    std::vector<std::string> lines;
    for (const auto& f : integrity->changed)
        lines.push_back(format("Changed: %s, package %s, %s", f.path, f.package, f.detail));
    // The cache was rewritten to give a changed file's new identity its old digest.
    for (const auto& f : integrity->cacheContradicted)
        lines.push_back(format("Digest cache tampered with: %s, package %s: %s", f.path,
                               f.package.empty() ? std::string("none") : f.package, f.detail));
    // What was not compared (a budget spent, a file not read) may have changed: no pass for it.
    if (lines.empty() && integrity->notVerifiedCount > 0) {
        // Reached only when no change was found, since a found one already decides the verdict.
        // With 40 files uncompared and none changed, the lines passed on below stay empty and this
        // note alone carries the 40.
        setNotExamined(
            format("Not verified: %lld packaged files, so a change among them is not "
                   "ruled out (the missing or not verified fact names them)",
                   static_cast<long long>(integrity->notVerifiedCount)));
    }
    return verdictFromLines(std::move(lines));
}

PackagedCodeUnverifiedArtefact::PackagedCodeUnverifiedArtefact()
    : FixedArtefact({"vexmoor.artefact.packagedcodemissing",
                     "Every packaged program and library is present and compared",
                     "Found packaged program or library missing or not verified", 625,
                     kLinuxProfile}) {}

void PackagedCodeUnverifiedArtefact::load() {
    addArtefactToRegistry(std::make_shared<PackagedCodeUnverifiedArtefact>(), kAnomalyUsage);
}

bool PackagedCodeUnverifiedArtefact::getFact() {
    if (notApplicable()) return true;
    const auto integrity = currentDevice().packagedCodeIntegrity();
    if (!integrity) return verdictFromLines(unansweredLines("the packaged files", integrity.why()));
    std::vector<std::string> lines;
    for (const auto& f : integrity->missing)
        lines.push_back(format("Missing: %s, package %s", f.path, f.package));
    for (const auto& f : integrity->notVerified)
        lines.push_back(format("Not verified: %s, package %s: %s", f.path, f.package, f.detail));
    // The count is the total and the list may name only some of it: with 120 counted and 50
    // listed, the loop above writes 50 lines and one more line stands for the other 70. When the
    // list names them all, the difference is 0 and no line is added.
    const auto unnamed =
        integrity->notVerifiedCount - static_cast<std::int64_t>(integrity->notVerified.size());
    if (unnamed > 0)
        lines.push_back(
            format("Not verified: %lld more packaged files", static_cast<long long>(unnamed)));
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
