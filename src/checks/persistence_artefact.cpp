#include "checks/persistence_artefact.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "checks/host_knows_packages.hpp"
#include "checks/not_examined.hpp"
#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("PersistenceArtefact", &PersistenceArtefact::load);

// The folders where packages put programs: a file there that no package lists is the system's
// own bookkeeping (an alternatives link such as /usr/bin/editor), not a stranger's program. An
// entry that is its own program (a generator) is no such link.
constexpr std::string_view kPackagedProgramFolders[] = {
    "/usr/bin/",   "/usr/sbin/", "/bin/",   "/sbin/",        "/usr/lib/",
    "/usr/lib64/", "/lib/",      "/lib64/", "/usr/libexec/", "/usr/games/"};

bool inPackagedProgramFolder(const std::string& path) {
    for (const auto folder : kPackagedProgramFolders) {
        if (path.starts_with(folder)) return true;
    }
    return false;
}

// The shells' start-up files, where a language's installer puts its lines (". ~/.cargo/env"):
// a person's shell runs them at login. What the host starts unattended (a unit, a timer, cron)
// from a home's tool folder is judged like any other program.
constexpr std::string_view kShellStartupFiles[] = {".profile", ".bash_profile", ".bash_login",
                                                   ".bashrc",  ".zshrc",        ".zprofile",
                                                   "profile",  "bash.bashrc",   "zshrc"};

bool readByShells(const std::string& file) {
    const std::string_view name = std::string_view(file).substr(file.rfind('/') + 1);
    if (file.starts_with("/etc/profile.d/")) return true;
    return std::find(std::begin(kShellStartupFiles), std::end(kShellStartupFiles), name) !=
           std::end(kShellStartupFiles);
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
        // A packaged file is trusted for what its package installed, not for what it says now:
        // one changed since is named, and its programs are judged as a stranger's file's.
        const bool changed = !entry.changedFromPackage.empty();
        // Code that runs where it stands (a Python start-up hook) has an owner or is a stranger.
        if (entry.inlineCode) {
            if (!packagesKnown) packagesKnown = hostKnowsPackages();
            if (changed)
                lines.push_back(
                    format("Start-up entry %s runs code in a file package %s "
                           "installed otherwise: %s",
                           where, entry.changedFromPackage, shortenedCommand(entry.command)));
            else if (*packagesKnown && !currentDevice().packageOfFile(entry.file))
                lines.push_back(format("Start-up entry %s runs code that no package installed: %s",
                                       where, shortenedCommand(entry.command)));
            continue;
        }
        const std::size_t first = lines.size();
        // Which line was added is not known: each that starts something is named.
        if (changed && (!entry.programs.empty() || !entry.missingModules.empty()))
            lines.push_back(format("Start-up entry %s is in a file package %s installed otherwise",
                                   where, entry.changedFromPackage));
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
            strangers &&
            (changed || (*packagesKnown && !currentDevice().packageOfFile(entry.file)));
        if (unpackaged) {
            for (const auto& program : entry.programs) {
                if (contains(judged, program)) continue;
                if (contains(entry.missingPrograms, program)) {
                    lines.push_back(
                        format("Start-up entry %s starts %s, which is on no disk", where, program));
                } else if ((program == entry.file || !inPackagedProgramFolder(program)) &&
                           !(readByShells(entry.file) && inHomeToolFolder(program)) &&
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
