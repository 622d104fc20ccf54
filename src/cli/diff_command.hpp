#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "cli/device_state.hpp"
#include "cli/options.hpp"
#include "platform/device.hpp"

namespace tarnwick {

// Compares the recording OLD (options.baseline) with the current device, the live host or the
// --device, and prints what appeared, disappeared or changed, concept by concept. Status 0 when
// nothing differs, 1 when something does, 2 when the recording cannot be compared.
int showDifferences(const Options& options, std::ostream& out, std::ostream& err);

// The recording to compare with, opened and checked: throws SnapshotError when it cannot be read
// or was recorded under another profile than the current device's.
std::shared_ptr<Device> openBaseline(const std::string& path);

// The state of a device evaluated on its own: it becomes the current device and stays so, so it
// is the last thing a command asks of the device it replaces.
DeviceState stateOfDevice(std::shared_ptr<Device> device);

}  // namespace tarnwick
