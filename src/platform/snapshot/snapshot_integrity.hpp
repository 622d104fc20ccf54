#pragma once

#include "foundation/value.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick {

// The provenance of a process's program and the kernel's integrity as a snapshot records them
// (docs/snapshot-format.md), read and written by the one table of names.
Provenance readProvenance(const snapshot_reading::Reader& r);
Value provenanceValue(const Provenance& provenance);
KernelIntegrity readKernelIntegrity(const snapshot_reading::Reader& r);
Value kernelIntegrityValue(const KernelIntegrity& integrity);

}  // namespace tarnwick
