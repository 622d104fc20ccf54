#include "checks/persistence_artefact.hpp"

#include "checks/not_examined.hpp"
#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/host_integrity.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("PersistenceArtefact", &PersistenceArtefact::load);

// A command as a details line quotes it: a long one by its start and its length.
std::string shortenedCommand(const std::string& command) {
    constexpr std::size_t kShown = 200;
    if (command.size() <= kShown) return command;
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(command[cut]) & 0xC0) == 0x80)
        --cut;  // never inside a character
    return command.substr(0, cut) + "… (" + std::to_string(command.size()) + " bytes)";
}

}  // namespace

PersistenceArtefact::PersistenceArtefact()
    : FixedArtefact({"vexmoor.artefact.persistence", "No suspicious start-up entry found",
                     "Found suspicious start-up entry", 609}) {}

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
        if (!entry.notExamined.empty()) {
            lines.push_back(notExaminedLine(entry.notExamined, entry.file));
            continue;
        }
        const std::string where = format("%s line %d", entry.file, entry.line);
        const std::size_t first = lines.size();
        for (const auto& program : entry.programs) {
            if (const auto place = suspiciousPlace(program))
                lines.push_back(format("Start-up entry %s starts %s (%s)", where, program, *place));
        }
        if (!entry.missingPrograms.empty()) {
            // Packages ship entries that wait for an optional program; what they ship is theirs.
            if (!packagesKnown) packagesKnown = hostKnowsPackages();
            if (*packagesKnown && !packageOfFile(entry.file)) {
                for (const auto& program : entry.missingPrograms)
                    lines.push_back(
                        format("Start-up entry %s starts %s, which is on no disk", where, program));
            }
        }
        // The command is named once, on its entry's first line, however many programs it starts.
        if (lines.size() > first) lines[first] += ": " + shortenedCommand(entry.command);
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
