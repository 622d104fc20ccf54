/*
 * Reports a kernel setting whose boot-time value its rule refuses. The host's assignments are
 * walked in order, each matching value is parsed, and only the last one that parses is judged,
 * once the walk is over. Files that were not examined add their own lines whatever that judgement
 * says.
 */
#include "checks/boot_setting_rule.hpp"

#include <fnmatch.h>

#include <cerrno>
#include <cstdlib>

#include "checks/not_examined.hpp"
#include "foundation/format.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

// A value as the kernel's integer switches parse it (decimal, 0x hex, 0 octal, a sign; the
// first of several numbers), or none for one the kernel refuses.
std::optional<std::int64_t> kernelInteger(const std::string& value) {
    const std::string first = value.substr(0, value.find_first_of(" \t"));
    if (first.empty()) return std::nullopt;
    // strtoll reports overflow through errno and never resets it, so a stale error would make a
    // good value look refused.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(first.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return n;
}

}  // namespace

std::vector<std::string> weakenedAtBoot(const Profile::Setting& setting) {
    std::vector<std::string> lines;
    const auto settings = currentDevice().bootSettings();
    if (!settings) {
        addUnanswered(lines, "the boot-time settings", settings.why());
        return lines;
    }
    const BootSetting* last = nullptr;
    std::int64_t booted = 0;
    for (const auto& s : *settings) {
        if (!s.notExamined.empty()) {
            lines.push_back(notExaminedLine(s.notExamined, s.file));
            continue;
        }
        // The name in the file is the pattern and the setting's name the text:
        // net.ipv4.conf.*.rp_filter matches net.ipv4.conf.all.rp_filter.
        if (s.name != setting.name && ::fnmatch(s.name.c_str(), setting.name.c_str(), 0) != 0)
            continue;
        // A value that does not parse leaves the earlier one standing: 0 followed by 1k is still
        // judged as 0.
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

}  // namespace tarnwick
