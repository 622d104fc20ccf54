#pragma once

#include <cstdint>
#include <functional>
#include <string>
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

}  // namespace tarnwick
