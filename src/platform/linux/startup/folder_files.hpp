#pragma once

// The regular files of a configuration folder, as the host's own readers take them.

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

using FileKey = std::pair<dev_t, ino_t>;

// Each walk stops after this many entries: a folder that everyone may write to can be filled to
// make the scan slow.
inline constexpr std::size_t kWalkLimit = 20000;

// The regular files of a folder (links followed), sorted by name, each file once however it is
// named: a file already in seen is left out.
std::vector<std::pair<std::string, std::filesystem::path>> filesOf(
    const std::filesystem::path& folder, std::set<FileKey>& seen);

// The names run-parts (cron's hourly to monthly folders, update-motd.d) and cron (cron.d) run:
// letters, digits, "_" and "-" only, so that a packaging leftover ("job.dpkg-old") is not run.
bool runPartsRunsName(std::string_view name);

}  // namespace tarnwick
