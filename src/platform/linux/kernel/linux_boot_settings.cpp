// The kernel settings the live host applies as it boots: the sysctl.d folders systemd-sysctl
// reads, and /etc/sysctl.conf, which procps reads last (Debian links it as 99-sysctl.conf).

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "foundation/clock.hpp"
#include "platform/linux/kernel/kernel_collectors.hpp"
#include "platform/linux/kernel/system_config_parsers.hpp"
#include "platform/linux/startup/startup_files.hpp"

namespace tarnwick {
namespace {

// systemd-sysctl's folders, the first with a file of a name overriding the others' file of it.
constexpr std::string_view kSysctlFolders[] = {"/etc/sysctl.d", "/run/sysctl.d",
                                               "/usr/local/lib/sysctl.d", "/usr/lib/sysctl.d",
                                               "/lib/sysctl.d"};

}  // namespace

Answer<std::vector<BootSetting>> collectBootSettings(HostContext& host) {
    TraceMemo& memo = host.memo();
    if (readThisRefresh(memo.bootSettingsReadAt)) return memo.bootSettings;
    std::vector<BootSetting> settings;
    StartupFiles files(host.servedMounts(), [&](const std::string& shownAs, std::string reason) {
        settings.push_back({shownAs, 0, {}, {}, std::move(reason)});
    });
    const auto add = [&](const std::string& shownAs, const std::string& text) {
        for (auto& a : linux_text::sysctlAssignments(text))
            settings.push_back({shownAs, a.line, std::move(a.name), std::move(a.value), {}});
    };
    // Each file name once, from the first folder that has it; applied in the order of names.
    std::map<std::string, std::pair<std::filesystem::path, std::string>> byName;
    for (const std::string_view folder : kSysctlFolders) {
        files.eachFile(host.configPath(folder), std::string(folder),
                       [&](const std::string& name, const std::filesystem::path& onDisk,
                           const std::string& shownAs) {
                           if (name.ends_with(".conf")) byName.try_emplace(name, onDisk, shownAs);
                       });
    }
    for (const auto& [name, file] : byName) {
        if (const auto text = files.read(file.first, file.second)) add(file.second, *text);
    }
    // Read last, unless a folder's link to it was read already.
    const std::filesystem::path conf = host.configPath("/etc/sysctl.conf");
    struct ::stat confStatus {};
    const bool linked = ::stat(conf.c_str(), &confStatus) == 0 &&
                        std::any_of(byName.begin(), byName.end(), [&](const auto& entry) {
                            struct ::stat s {};
                            return ::stat(entry.second.first.c_str(), &s) == 0 &&
                                   s.st_dev == confStatus.st_dev && s.st_ino == confStatus.st_ino;
                        });
    if (!linked) {
        if (const auto text = files.read(conf, "/etc/sysctl.conf")) add("/etc/sysctl.conf", *text);
    }
    memo.bootSettings = settings;
    memo.bootSettingsReadAt = Clock::current().now();
    return settings;
}

}  // namespace tarnwick
