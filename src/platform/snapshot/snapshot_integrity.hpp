#pragma once

#include "foundation/value.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick {

// The provenance of a process's program as a snapshot records it (docs/snapshot-format.md),
// read and written by one table of names.
Provenance readProvenance(const snapshot_reading::Reader& r);
Value provenanceValue(const Provenance& provenance);

}  // namespace tarnwick
