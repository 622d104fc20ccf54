/*
 * Turns the device's list of programs with set-id bits or file capabilities into report lines. Two
 * things draw a line: lying in one of the profile's scratch folders, or belonging to no package,
 * which for set-id bits counts only when root is the owner. getFact gathers the lines and leaves
 * the verdict to verdictFromLines, which also gets the reason when the list cannot be had.
 */
#include "checks/set_id_program_artefact.hpp"

#include "checks/host_knows_packages.hpp"
#include "checks/not_examined.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SetIdProgramArtefact", &SetIdProgramArtefact::load);

// Needs at least one of the two bits set: with neither it would still answer "Set-group-id
// program", so getFact calls it only behind setId.
std::string kind(const SetIdProgram& p) {
    if (p.setUser && p.setGroup) return "Set-user-id and set-group-id program";
    return p.setUser ? "Set-user-id program" : "Set-group-id program";
}

// A plain prefix test on the path as given: for a folder "/tmp/", "/tmp/x" matches and "/tmpx"
// does not.
bool inScratchFolder(const std::string& path) {
    for (const auto& folder : currentProfile().scratchFolders) {
        if (path.starts_with(folder)) return true;
    }
    return false;
}

}  // namespace

SetIdProgramArtefact::SetIdProgramArtefact()
    : FixedArtefact({"vexmoor.artefact.setidprogram", "No stray set-id program found",
                     "Found stray set-id program", 608, kLinuxProfile}) {}

void SetIdProgramArtefact::load() {
    addArtefactToRegistry(std::make_shared<SetIdProgramArtefact>(), kJailbreakUsage);
}

bool SetIdProgramArtefact::getFact() {
    if (notApplicable()) return true;
    const auto programs = currentDevice().setIdPrograms();
    if (!programs) return verdictFromLines(unansweredLines("the set-id programs", programs.why()));
    if (programs->empty()) return true;
    std::vector<std::string> lines;
    // Where the host knows no packages, a missing package proves nothing, so only the scratch
    // folder rules judge then.
    const bool packagesKnown = hostKnowsPackages();
    for (const auto& p : *programs) {
        if (!p.notExamined.empty()) {
            lines.push_back(notExaminedLine(p.notExamined, p.path));
            continue;
        }
        const bool setId = p.setUser || p.setGroup;
        const bool scratch = inScratchFolder(p.path);
        // The folder is judged first, whoever the owner is. The package lookup stands last in the
        // other branch, so it runs only for root's programs outside the scratch folders.
        if (setId && scratch) {
            lines.push_back(format("%s in a folder everyone may write to: %s (owner %u)", kind(p),
                                   p.path, p.owner));
        } else if (setId && p.owner == 0 && packagesKnown &&
                   !currentDevice().packageOfFile(p.path)) {
            lines.push_back(
                format("%s owned by root that no package installed: %s", kind(p), p.path));
        }
        // A capability makes its program as mighty as root's, whoever owns it.
        if (p.capabilities.empty()) continue;
        // Judged apart from the set-id bits, so a set-user-id program in "/tmp/" that also has
        // capabilities gets two lines.
        if (scratch) {
            lines.push_back(
                format("Program with capabilities %s in a folder everyone may write "
                       "to: %s (owner %u)",
                       p.capabilities, p.path, p.owner));
        } else if (packagesKnown && !currentDevice().packageOfFile(p.path)) {
            lines.push_back(
                format("Program with capabilities %s that no package installed: %s "
                       "(owner %u)",
                       p.capabilities, p.path, p.owner));
        }
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
