// The start-up files that packages installed, compared with what their packages recorded: a
// packaged file is trusted for what it said when installed, not for what it says now.

#include <fcntl.h>

#include <map>
#include <string_view>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"

namespace tarnwick {
namespace {

// dpkg's status file: a few MiB on the largest desktops.
constexpr std::size_t kStatusLimit = 64u << 20;

}  // namespace

std::map<std::string, std::string, std::less<>> LinuxDevice::conffileDigests() const {
    std::map<std::string, std::string, std::less<>> digests;
    const auto status =
        readBoundedFileOrNothing(roots_.files / "var/lib/dpkg/status", kStatusLimit);
    if (!status) return digests;
    for (const auto& c : linux_text::conffileDigests(*status))
        digests.emplace(std::string(c.path), c.digest);
    return digests;
}

std::optional<std::string> LinuxDevice::installedDigest(
    const std::string& package, const std::string& path,
    const std::map<std::string, std::string, std::less<>>& conffiles) {
    // A configuration file's digest is in dpkg's status, any other file's in the md5sums list.
    for (const auto& name : listedNames(path)) {
        if (const auto it = conffiles.find(name); it != conffiles.end()) return it->second;
        if (auto digest = packageDatabase().recordedDigest(package, name)) return digest;
    }
    return std::nullopt;
}

void LinuxDevice::markChangedPackagedFiles(std::vector<PersistenceEntry>& entries) {
    if (!packageDatabase().available()) return;
    const auto conffiles = conffileDigests();
    // Many entries share a file: each file is looked at once (its package when changed, or "").
    std::map<std::string, std::string, std::less<>> changed;
    const auto judge = [&](const std::string& file) {
        const auto package = packageOfFile(file);
        if (!package) return std::string();
        const auto recorded = installedDigest(*package, file, conffiles);
        const std::string place = configPath(file).string();
        if (!recorded || onServedMount(place)) return std::string();
        const int fd = direct::open(place.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::string();
        const auto found = digests_.md5(fd);
        direct::close(fd);
        return found.md5 && *found.md5 != *recorded ? *package : std::string();
    };
    for (auto& entry : entries) {
        if (!entry.notExamined.empty() || entry.file.empty()) continue;
        auto it = changed.find(entry.file);
        if (it == changed.end()) it = changed.emplace(entry.file, judge(entry.file)).first;
        entry.changedFromPackage = it->second;
    }
}

}  // namespace tarnwick
