#include "checks/persistence_artefact.hpp"

#include <algorithm>

#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/host_integrity.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("PersistenceArtefact", &PersistenceArtefact::load);

// The folders where packages put programs: a file there that no package lists is the system's
// own bookkeeping (an alternatives link such as /usr/bin/editor), not a stranger's program.
constexpr std::string_view kPackagedProgramFolders[] = {
    "/usr/bin/",   "/usr/sbin/", "/bin/",   "/sbin/",        "/usr/lib/",
    "/usr/lib64/", "/lib/",      "/lib64/", "/usr/libexec/", "/usr/games/"};

bool inPackagedProgramFolder(const std::string& path) {
    for (const auto folder : kPackagedProgramFolders) {
        if (path.starts_with(folder)) return true;
    }
    return false;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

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
        // Line 0 is a script that its mechanism starts whole.
        const std::string where =
            entry.line > 0 ? format("%s line %d", entry.file, entry.line) : entry.file;
        std::vector<std::string> judged;
        for (const auto& program : entry.programs) {
            if (const auto place = suspiciousPlace(program)) {
                lines.push_back(format("Start-up entry %s starts %s (%s): %s", where, program,
                                       *place, entry.command));
                judged.push_back(program);
            }
        }
        const bool strangers =
            !entry.missingModules.empty() || entry.programs.size() > judged.size();
        if (!strangers) continue;
        // Packages ship entries that wait for an optional program or module; what they ship is
        // theirs.
        if (!packagesKnown) packagesKnown = hostKnowsPackages();
        if (!*packagesKnown || packageOfFile(entry.file)) continue;
        for (const auto& program : entry.programs) {
            if (contains(judged, program)) continue;
            if (contains(entry.missingPrograms, program)) {
                lines.push_back(format("Start-up entry %s starts %s, which is on no disk: %s",
                                       where, program, entry.command));
            } else if (!inPackagedProgramFolder(program) && !inHomeToolFolder(program) &&
                       !packageOfFile(program)) {
                lines.push_back(
                    format("Start-up entry %s starts %s, which no package installed: %s", where,
                           program, entry.command));
            }
        }
        for (const auto& module : entry.missingModules)
            lines.push_back(
                format("Start-up entry %s loads kernel module %s, which the kernel "
                       "does not have",
                       where, module));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
