/*
 * Puts each mapped library to strangeMapping and sorts the answers into two lists by their counted
 * flag. Only the counted ones can bring the mentions into the verdict, so the two lists are kept
 * apart until all libraries have been seen.
 */
#include "checks/strange_library_artefact.hpp"

#include "checks/mapped_code_rule.hpp"
#include "core/profile.hpp"
#include "foundation/load_phase.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("StrangeLibraryArtefact", &StrangeLibraryArtefact::load);

}  // namespace

StrangeLibraryArtefact::StrangeLibraryArtefact()
    : FixedArtefact({"vexmoor.artefact.strangelibrary",
                     "No code mapped from a temporary, hidden or vanished file",
                     "Found code mapped from a temporary, hidden or vanished file", 620,
                     kLinuxProfile}) {}

void StrangeLibraryArtefact::load() {
    addArtefactToRegistry(std::make_shared<StrangeLibraryArtefact>(), kAnomalyUsage);
}

bool StrangeLibraryArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines, mentions;
    for (const auto& library : mappedLibraries()) {
        const auto strange = strangeMapping(library);
        // The conditional yields a reference to one of the two vectors, so push_back fills the
        // list itself and not a copy.
        if (strange) (strange->counted ? lines : mentions).push_back(strange->line);
    }
    // What the rule leaves uncounted is named beside a failure, never a failure by itself.
    if (!lines.empty()) lines.insert(lines.end(), mentions.begin(), mentions.end());
    // With no counted line the mentions are dropped, and the verdict gets an empty list.
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
