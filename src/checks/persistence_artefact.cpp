#include "checks/persistence_artefact.hpp"

#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/host_integrity.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("PersistenceArtefact", &PersistenceArtefact::load);

}  // namespace

PersistenceArtefact::PersistenceArtefact()
    : FixedArtefact({"vexmoor.artefact.persistence", "No suspicious start-up entry found",
                     "Found suspicious start-up entry", 609, kLinuxProfile}) {}

void PersistenceArtefact::load() {
    addArtefactToRegistry(std::make_shared<PersistenceArtefact>(), kJailbreakUsage);
}

bool PersistenceArtefact::getFact() {
    if (notApplicable()) return true;
    const auto entries = persistenceEntries();
    if (!entries) return true;
    std::optional<bool> packagesKnown;
    std::vector<std::string> lines;
    for (const auto& entry : *entries) {
        const std::string where = format("%s line %d", entry.file, entry.line);
        for (const auto& program : entry.programs) {
            if (const auto place = suspiciousPlace(program))
                lines.push_back(format("Start-up entry %s starts %s (%s): %s", where, program,
                                       *place, entry.command));
        }
        if (entry.missingPrograms.empty()) continue;
        // Packages ship entries that wait for an optional program; what they ship is theirs.
        if (!packagesKnown) packagesKnown = hostKnowsPackages();
        if (!*packagesKnown || packageOfFile(entry.file)) continue;
        for (const auto& program : entry.missingPrograms)
            lines.push_back(format("Start-up entry %s starts %s, which is on no disk: %s", where,
                                   program, entry.command));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
