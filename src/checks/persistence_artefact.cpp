#include "checks/persistence_artefact.hpp"

#include <algorithm>

#include "checks/not_examined.hpp"
#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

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
                     "Found suspicious start-up entry", 609, kLinuxProfile}) {}

void PersistenceArtefact::load() {
    addArtefactToRegistry(std::make_shared<PersistenceArtefact>(), kJailbreakUsage);
}

bool PersistenceArtefact::getFact() {
    if (notApplicable()) return true;
    const auto entries = currentDevice().persistenceEntries();
    if (!entries) return verdictFromLines(unansweredLines("the start-up entries", entries.why()));
    std::vector<std::string> lines;
    std::optional<bool> packagesKnown;
    for (const auto& entry : *entries) {
        if (!entry.notExamined.empty()) {
            lines.push_back(notExaminedLine(entry.notExamined, entry.file));
            continue;
        }
        // Line 0 is a script that its mechanism starts whole.
        const std::string where =
            entry.line > 0 ? format("%s line %d", entry.file, entry.line) : entry.file;
        // Code that runs where it stands (a Python start-up hook) has an owner or is a stranger.
        if (entry.inlineCode) {
            if (!packagesKnown) packagesKnown = hostKnowsPackages();
            if (*packagesKnown && !currentDevice().packageOfFile(entry.file))
                lines.push_back(format("Start-up entry %s runs code that no package installed: %s",
                                       where, shortenedCommand(entry.command)));
            continue;
        }
        const std::size_t first = lines.size();
        std::vector<std::string> judged;
        for (const auto& program : entry.programs) {
            if (const auto place = suspiciousPlace(program)) {
                lines.push_back(format("Start-up entry %s starts %s (%s)", where, program, *place));
                judged.push_back(program);
            }
        }
        const bool strangers =
            !entry.missingModules.empty() || entry.programs.size() > judged.size();
        // Packages ship entries that wait for an optional program or module; what they ship is
        // theirs.
        if (strangers && !packagesKnown) packagesKnown = hostKnowsPackages();
        const bool unpackaged =
            strangers && *packagesKnown && !currentDevice().packageOfFile(entry.file);
        if (unpackaged) {
            for (const auto& program : entry.programs) {
                if (contains(judged, program)) continue;
                if (contains(entry.missingPrograms, program)) {
                    lines.push_back(
                        format("Start-up entry %s starts %s, which is on no disk", where, program));
                } else if (!inPackagedProgramFolder(program) && !inHomeToolFolder(program) &&
                           !currentDevice().packageOfFile(program)) {
                    lines.push_back(format(
                        "Start-up entry %s starts %s, which no package installed", where, program));
                }
            }
        }
        // The command is named once, on its entry's first line, however many programs it starts.
        if (lines.size() > first) lines[first] += ": " + shortenedCommand(entry.command);
        if (unpackaged) {
            for (const auto& module : entry.missingModules)
                lines.push_back(format(
                    "Start-up entry %s loads kernel module %s, which the kernel does not have",
                    where, module));
        }
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
