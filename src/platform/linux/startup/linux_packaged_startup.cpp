// The start-up files that packages installed, compared with what their packages recorded: a
// packaged file is trusted for what it said when installed, not for what it says now.

#include <fcntl.h>

#include <map>
#include <string_view>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"
#include "platform/linux/startup/startup_collectors.hpp"

namespace tarnwick {
namespace {

// dpkg's status file: a few MiB on the largest desktops.
constexpr std::size_t kStatusLimit = 64u << 20;

using Digests = std::map<std::string, std::string, std::less<>>;

// The digests dpkg's status keeps of the packages' configuration files, by path.
Digests conffileDigests(const HostContext& host) {
    Digests digests;
    const auto status =
        readBoundedFileOrNothing(host.roots().files / "var/lib/dpkg/status", kStatusLimit);
    if (!status) return digests;
    for (const auto& c : linux_text::conffileDigests(*status))
        digests.emplace(std::string(c.path), c.digest);
    return digests;
}

// The digest the package recorded for the file when it installed it.
std::optional<std::string> installedDigest(HostContext& host, const std::string& package,
                                           const std::string& path, const Digests& conffiles) {
    // A configuration file's digest is in dpkg's status, any other file's in the md5sums list.
    for (const auto& name : dpkgNamesOf(path)) {
        if (const auto it = conffiles.find(name); it != conffiles.end()) return it->second;
        if (auto digest = host.packageDatabase().recordedDigest(package, name)) return digest;
    }
    return std::nullopt;
}

}  // namespace

void markChangedPackagedFiles(HostContext& host, std::vector<PersistenceEntry>& entries) {
    if (!host.packageDatabase().available()) return;
    const auto conffiles = conffileDigests(host);
    // Many entries share a file: each file is looked at once (its package when changed, or "").
    std::map<std::string, std::string, std::less<>> changed;
    const auto judge = [&](const std::string& file) {
        const auto package = host.packageOf(file);
        if (!package) return std::string();
        const auto recorded = installedDigest(host, *package, file, conffiles);
        const std::string place = host.configPath(file).string();
        if (!recorded || host.onServedMount(place)) return std::string();
        const int fd = direct::open(place.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::string();
        const auto found = host.digests().md5(fd);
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
