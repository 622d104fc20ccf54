/*
 * Turns provenance checks into details lines: one function words the result for a single process,
 * the other walks the mapped libraries and names the processes that map each changed one.
 */
#include "checks/changed_code_rule.hpp"

#include "checks/mapped_code_rule.hpp"
#include "foundation/format.hpp"
#include "process/provenance_text.hpp"

namespace tarnwick {

std::optional<std::string> changedProgramLine(std::int32_t pid, const Provenance& provenance) {
    // A proven change is tested first, so it wins when a reason for not verifying is present too.
    if (provenance.check == Provenance::Check::Modified)
        return format("Fake signed: %s, pid %d", evidenceText(provenance), pid);
    if (!provenance.notVerifiedReason.empty())
        return format("Not verified: %s, pid %d", evidenceText(provenance), pid);
    return std::nullopt;
}

std::vector<std::string> changedLibraryLines() {
    std::vector<std::string> lines;
    for (const auto& library : mappedLibraries()) {
        if (library.provenance.check != Provenance::Check::Modified) continue;
        lines.push_back(format("Fake signed: %s, %s", evidenceText(library.provenance),
                               mappersText(library.pids)));
    }
    return lines;
}

}  // namespace tarnwick
