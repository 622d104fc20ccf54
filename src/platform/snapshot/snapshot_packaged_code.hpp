#pragma once

#include <optional>

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace snapshot_reading {
class Reader;
}

// The packaged-code check as a recording keeps it (docs/snapshot-format.md, "packagedCode"): its
// counts and every finding, so the replay reaches the recorded verdict.
std::optional<PackagedCodeIntegrity> readPackagedCode(const snapshot_reading::Reader& root);
Value packagedCodeValue(const PackagedCodeIntegrity& integrity);

}  // namespace tarnwick
