#pragma once

#include <optional>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace snapshot_reading {
class Reader;
}

// What a snapshot records of the configuration the host starts and trusts by
// (docs/snapshot-format.md): each absent where the recording had none to give.
struct ConfigurationTraces {
    std::optional<std::vector<BootSetting>> bootSettings;
};

ConfigurationTraces readConfigurationTraces(const snapshot_reading::Reader& root);
void recordConfigurationTraces(Device& device, Value& snapshot);

}  // namespace tarnwick
