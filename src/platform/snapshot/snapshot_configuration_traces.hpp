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
    std::optional<std::vector<TrustedCertificate>> trustedCertificates;
};

ConfigurationTraces readConfigurationTraces(const snapshot_reading::Reader& root);
// Records the traces, and the packages of the certificates' files into the snapshot's
// "packages" (which the checks ask about).
void recordConfigurationTraces(Device& device, Value& snapshot);

}  // namespace tarnwick
