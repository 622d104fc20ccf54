#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

// The format version a recording carries; a reader refuses a newer one.
inline constexpr int kSnapshotFormatVersion = 1;

// What to ask a device while recording it: the questions Tarnwick's screens and checks ask.
struct RecordingPlan {
    std::vector<std::string> sysctlNames;
    std::vector<std::string> paths;            // the file facts' paths
    std::vector<std::string> fileSystemPaths;  // statfs of each ("/", the documents folder)
    std::vector<std::string> packagePaths;     // the files whose package the checks ask
    std::string profile;
    // The processes found by probing, for a device that does not list them (a phone's sandbox):
    // recorded in place of the list, so that the replay's probe finds them again.
    std::vector<std::int32_t> probedPids;
    int samples = 3;  // live counters, one second apart
    std::function<void(const std::string& step)> progress = [](const std::string&) {};
    std::function<void(double seconds)> sleep;
};

// The device's answers as a snapshot (docs/snapshot-format.md): replayed, it answers every
// question of the plan as the device did, and its live counters replay the samples.
Value recordDevice(Device& device, const RecordingPlan& plan);

// Where each socket number stands in a list of sockets: a recording matches every process's
// sockets through it, instead of scanning the list once per socket a process holds.
template <typename Socket>
std::unordered_map<std::uint64_t, std::vector<std::size_t>> placesOfSockets(
    const std::vector<Socket>& sockets) {
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> places;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        places[sockets[i].inode].push_back(i);
    return places;
}

}  // namespace tarnwick
