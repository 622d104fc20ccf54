#pragma once

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace snapshot_reading {
class Reader;
}

// What a process shows of itself, as a snapshot records it in the process's entry.
ProcessTraces readProcessTraces(const snapshot_reading::Reader& r);
Value processTracesValue(const ProcessTraces& traces);

}  // namespace tarnwick
