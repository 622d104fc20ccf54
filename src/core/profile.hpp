#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The profiles' names, which snapshots record and facts declare.
inline constexpr std::string_view kPhoneProfile = "phone";
inline constexpr std::string_view kLinuxProfile = "linux";

// What the classes read about the platform they inspect: the jailbreak definitions and file
// lists, the processor tables, the names the checks examine, the folders that count as the
// system's own, and the checks that have no counterpart there. The phone profile serves
// snapshots of phones; the Linux profile serves the live host (and snapshots recorded there).
// Classes, identifiers, titles, rules and log lines are the same under both.
struct Profile {
    std::string name;
    // Resource names (type "plist"). Where the resources are the profile's own, not the design's,
    // the facts they describe are read and registered when first asked for, never before the
    // first frame.
    bool ownResources = false;
    std::string jailBreakDefinitions;
    std::string fileList;
    std::string identifiers;
    // Processor names by board and by product identifier.
    std::map<std::string, std::string> processorsByBoard;
    std::map<std::string, std::string> processorsByProduct;
    // One of the 12 kernel settings: the value it must have, or the bound it must not cross.
    struct Setting {
        enum class Rule { Equal, AtLeast, AtMost };
        std::string name;
        std::int64_t expected = 1;
        Rule rule = Rule::Equal;
        // Whether a value meets the rule.
        bool accepts(std::int64_t value) const;
    };
    // The 12 kernel settings, and the 3 boot arguments that must be absent.
    std::vector<Setting> settings;
    std::vector<std::string> bootArguments;
    // The boot arguments that make the command line "not empty": none given means every one.
    std::optional<std::vector<std::string>> weakeningBootArguments;
    std::vector<std::string> systemLibraryFolders;
    // The folder of the system's programs that must not be a symbolic link.
    std::string applicationsFolder;
    // The folders everyone may write to, where intruders keep programs ("/tmp/").
    std::vector<std::string> scratchFolders;
    // Hidden folders of a home folder where developers' tool installers put programs
    // (".pyenv", ".cargo"): a program there is not counted for its hidden name.
    std::vector<std::string> homeToolFolders;
    // The resource (type "plist") of ports that known backdoors listen on; none: not checked.
    std::string backdoorPorts;
    // The resource (type "plist") that maps the platform's attack techniques to the facts that
    // judge them; none: facts name no techniques.
    std::string coverageCatalogue;
    // Facts with no counterpart on the platform: they hold, with this details line.
    std::map<std::string, std::string> notApplicable;
    // Facts that read what only a privileged run may (other users' processes, files only root
    // reads), each with the details line that says so where the device reads only part of it
    // (Device::partialReading): the fact judges what it could read, and names what it could not.
    std::map<std::string, std::string> notExaminedUnprivileged;

    static const Profile& phone();
    static const Profile& linuxHost();
    // The profile of that name, or none.
    static const Profile* named(const std::string& name);
};

const Profile& currentProfile();
void setCurrentProfile(const Profile& profile);

}  // namespace tarnwick
