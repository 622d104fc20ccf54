#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device.hpp"

namespace tarnwick {

// The known-good recording that the live host is judged against when it is there: recording the
// host into it ('tarnwick snapshot -o' this file) accepts the host as it is.
inline constexpr const char* kDefaultBaseline = "/var/lib/tarnwick/baseline.plist";

// The default baseline, where it is a regular file that only root could have written: one that
// anybody else could write would let them accept their own changes.
std::optional<std::string> trustedDefaultBaseline();

// Evaluates the facts of the recording at path as the current device and accepts its failures
// (AcceptedFindings); then `device` is the current device again. Throws SnapshotError for a file
// that is no recording of a device of the current profile.
void acceptFailuresOf(const std::string& path, std::shared_ptr<Device> device);

}  // namespace tarnwick
