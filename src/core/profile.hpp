#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What the classes read about the platform they inspect: the jailbreak definitions and file
// lists, the processor tables, the names the checks examine, the folders that count as the
// system's own, and the checks that have no counterpart there. The phone profile serves
// snapshots of phones; the Linux profile serves the live host (and snapshots recorded there).
// Classes, identifiers, titles, rules and log lines are the same under both.
struct Profile {
    std::string name;
    // Resource names (type "plist").
    std::string jailBreakDefinitions;
    std::string fileList;
    std::string identifiers;
    // Processor names by board and by product identifier.
    std::map<std::string, std::string> processorsByBoard;
    std::map<std::string, std::string> processorsByProduct;
    // The 12 kernel settings that must be 1, and the 3 boot arguments that must be absent.
    std::vector<std::string> settings;
    std::vector<std::string> bootArguments;
    // The boot arguments that make the command line "not empty": none given means every one.
    std::optional<std::vector<std::string>> weakeningBootArguments;
    std::vector<std::string> systemLibraryFolders;
    // The folder of the system's programs that must not be a symbolic link.
    std::string applicationsFolder;
    // Facts with no counterpart on the platform: they hold, with this details line.
    std::map<std::string, std::string> notApplicable;

    static const Profile& phone();
    static const Profile& linuxHost();
    // The profile of that name, or none.
    static const Profile* named(const std::string& name);
};

const Profile& currentProfile();
void setCurrentProfile(const Profile& profile);

}  // namespace tarnwick
