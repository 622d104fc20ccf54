#include "checks/sysctl_artefact.hpp"

#include <fnmatch.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "checks/not_examined.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SysctlArtefact", &SysctlArtefact::load);

// A value as the kernel's integer switches parse it (decimal, 0x hex, 0 octal, a sign; the
// first of several numbers), or none for one the kernel refuses.
std::optional<std::int64_t> kernelInteger(const std::string& value) {
    const std::string first = value.substr(0, value.find_first_of(" \t"));
    if (first.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(first.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return n;
}

// What the host's boot-time files do to the setting: the value it boots with (the last
// assignment that names it, a glob included, and that the kernel takes) when the rule refuses
// it, and every file not read whole, which may hold such a value.
std::vector<std::string> weakenedAtBoot(const Profile::Setting& setting) {
    const auto settings = currentDevice().bootSettings();
    if (!settings) return unansweredLines("the boot-time settings", settings.why());
    std::vector<std::string> lines;
    const BootSetting* last = nullptr;
    std::int64_t booted = 0;
    for (const auto& s : *settings) {
        if (!s.notExamined.empty()) {
            lines.push_back(notExaminedLine(s.notExamined, s.file));
            continue;
        }
        if (s.name != setting.name && ::fnmatch(s.name.c_str(), setting.name.c_str(), 0) != 0)
            continue;
        if (const auto value = kernelInteger(s.value)) {
            last = &s;
            booted = *value;
        }
    }
    if (last && !setting.accepts(booted))
        lines.push_back(
            format("Set to %@ at boot: %@ line %d", last->value, last->file, last->line));
    return lines;
}

}  // namespace

std::optional<std::int64_t> integerSetting(const std::string& name) {
    std::size_t size = 0;
    // With no buffer the call only reports the value's size, which picks the variable the second
    // call may write into.
    if (darwin::sysctlbyname(name.c_str(), nullptr, &size, nullptr, 0) != 0) return std::nullopt;
    if (size == 4) {
        std::int32_t value = 0;
        if (darwin::sysctlbyname(name.c_str(), &value, &size, nullptr, 0) != 0) return std::nullopt;
        // Widened with its sign, so a stored -1 stays -1.
        return value;
    }
    if (size == 8) {
        std::int64_t value = 0;
        if (darwin::sysctlbyname(name.c_str(), &value, &size, nullptr, 0) != 0) return std::nullopt;
        return value;
    }
    // Any other size, such as a string's, is no integer.
    return std::nullopt;
}

// Leaves the rule at the default of Profile::Setting.
SysctlArtefact::SysctlArtefact(std::string sysctl, std::int64_t expectedResult, int orderNr)
    : SysctlArtefact(Profile::Setting{std::move(sysctl), expectedResult}, orderNr) {}

SysctlArtefact::SysctlArtefact(Profile::Setting setting, int orderNr)
    : sysctl_(std::move(setting.name)),
      expectedResult_(setting.expected),
      orderNr_(orderNr),
      rule_(setting.rule) {}

void SysctlArtefact::load() {
    // Numbers follow the profile's order (900, 901, ...), so moving a setting there changes its
    // number.
    int order = 900;
    for (const auto& setting : currentProfile().settings)
        addArtefactToRegistry(std::make_shared<SysctlArtefact>(setting, order++));
}

Text SysctlArtefact::uuid() {
    // The expected value is part of the id, so one setting expected at 0 and at 1 gives two
    // different ids.
    return format("vexmoor.artefact.sysctl.%@.%lld", sysctl_,
                  static_cast<long long>(expectedResult_));
}

Text SysctlArtefact::titleFactPassed() {
    // With 0 expected, passing reads "disabled" and failing "enabled"; any other expected value
    // swaps the words.
    return format("SysCtl \"%@\" is %@", sysctl_, expectedResult_ ? "enabled" : "disabled");
}

Text SysctlArtefact::titleFactFailed() {
    return format("SysCtl \"%@\" is %@", sysctl_, expectedResult_ ? "disabled" : "enabled");
}

bool SysctlArtefact::getFact() {
    if (notApplicable()) return true;
    const Profile::Setting setting{sysctl_, expectedResult_, rule_};
    // The next boot counts as well as this one: a file of sysctl.d can weaken the switch then.
    std::vector<std::string> lines = weakenedAtBoot(setting);
    const auto value = integerSetting(sysctl_);
    if (!value) {
        // A switch that cannot be read cannot be confirmed on; say why it counts as off.
        lines.insert(lines.begin(), "This device has no readable setting " + sysctl_);
        setDetails(std::move(lines));
        return false;
    }
    const bool holds = setting.accepts(*value) && lines.empty();
    setDetails(lines.empty() ? DetailLines() : DetailLines(std::move(lines)));
    return holds;
}

}  // namespace tarnwick
