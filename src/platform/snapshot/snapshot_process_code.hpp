#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace snapshot_reading {
class Reader;
}

// A process's own entries: the code it maps, the packaged programs its names name, the sockets
// behind its standard streams.
struct ProcessCode {
    std::optional<std::vector<Provenance>> mappedCode;
    std::vector<NamedProgram> namedPrograms;
    std::optional<StreamSockets> streams;
};
ProcessCode readProcessCode(const snapshot_reading::Reader& process);
void recordProcessCode(Device& device, std::int32_t pid, Value& process);

}  // namespace tarnwick
