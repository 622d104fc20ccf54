/*
 * Reads the kernel's boot arguments as one text, splits it into words and compares these with
 * names from the current profile. load registers one instance per profile name plus one without a
 * name, and getFact takes a different path for each sort. Nothing is cached, so an evaluation
 * reads the arguments anew.
 */
#include "checks/boot_arg_artefact.hpp"

#include <vector>

#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("BootArgArtefact", &BootArgArtefact::load);

// An argument "name" matches the word "name" and "name=anything"; "name=value" only itself.
bool names(const std::string& word, const std::string& name) {
    // The "=" added to the prefix keeps longer words out: the name "debug" matches "debug=0x8" but
    // not "debugger=1".
    return word == name || (name.find('=') == std::string::npos && word.starts_with(name + "="));
}

}  // namespace

std::optional<std::string> bootArguments() {
    std::size_t size = 0;
    // A null buffer asks for the size alone; the second call then fills a buffer of that size.
    if (darwin::sysctlbyname("kern.bootargs", nullptr, &size, nullptr, 0) != 0) return std::nullopt;
    std::string text(size, '\0');
    if (darwin::sysctlbyname("kern.bootargs", text.data(), &size, nullptr, 0) != 0)
        return std::nullopt;
    // The second call may report fewer bytes than the first. The text is then cut at its first
    // null byte, so empty arguments give an empty text, which is not the same as none.
    text.resize(std::min(size, text.size()));
    return text.substr(0, text.find('\0'));
}

std::vector<std::string> bootArgumentWords(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        p = text.find_first_not_of(" \t\n", p);
        if (p == std::string::npos) break;
        const std::size_t end = text.find_first_of(" \t\n", p);
        out.push_back(text.substr(p, end == std::string::npos ? end : end - p));
        // After the last word end is npos, which is past any size and so ends the loop.
        p = end;
    }
    return out;
}

BootArgArtefact::BootArgArtefact(std::optional<std::string> bootArg)
    : bootArg_(std::move(bootArg)) {}

void BootArgArtefact::load() {
    for (const auto& name : currentProfile().bootArguments)
        addArtefactToRegistry(std::make_shared<BootArgArtefact>(name));
    addArtefactToRegistry(std::make_shared<BootArgArtefact>(std::nullopt));
}

Text BootArgArtefact::uuid() {
    return format("vexmoor.artefact.sysctl.%@", bootArg_);
}

Text BootArgArtefact::titleFactPassed() {
    if (!bootArg_) return "BootArguments are empty";
    return format("BootArgument \"%@\" is not set", bootArg_);
}

Text BootArgArtefact::titleFactFailed() {
    if (!bootArg_) return "BootArguments not empty";
    return format("BootArgument \"%@\" is set", bootArg_);
}

bool BootArgArtefact::getFact() {
    if (notApplicable()) return true;
    // Arguments that cannot be read show nothing against the device.
    const auto arguments = bootArguments();
    if (!arguments) return true;
    const auto list = bootArgumentWords(*arguments);
    if (!bootArg_) {
        // Where the platform always boots with arguments, only those that weaken it count.
        const auto& weakening = currentProfile().weakeningBootArguments;
        // Without a weakening list any word at all fails the fact; with a list that is present but
        // empty, no word does.
        if (!weakening) return list.empty();
        for (const auto& word : list) {
            for (const auto& name : *weakening) {
                if (names(word, name)) return false;
            }
        }
        return true;
    }
    for (const auto& word : list) {
        if (names(word, *bootArg_)) return false;
    }
    return true;
}

}  // namespace tarnwick
