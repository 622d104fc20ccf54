/*
 * Carries a process's mapped code, named programs and stream sockets through a snapshot.
 * recordProcessCode asks a Device for them and adds them to the process's entry, readProcessCode
 * rebuilds them from that entry, and the SnapshotDevice methods answer by looking the pid up in
 * the loaded contents. Unset answers are not written, so replay gives them back as unset.
 */
#include "platform/snapshot/snapshot_process_code.hpp"

#include <string_view>

#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"
#include "platform/snapshot/trace_records.hpp"

namespace tarnwick {
namespace {

using namespace snapshot_reading;
using namespace snapshot_records;

Value number(std::uint64_t n) {
    return Value::integer(static_cast<std::int64_t>(n));
}

}  // namespace

ProcessCode readProcessCode(const Reader& r) {
    ProcessCode code;
    // mappedCode keeps an absent key as unset, whereas namedPrograms turns it into an empty list.
    code.mappedCode = readRecords(provenanceRecord(), r, "mappedCode");
    code.namedPrograms =
        readRecords(namedProgramRecord(), r, "namedPrograms").value_or(std::vector<NamedProgram>{});
    // The list has exactly three places, in the order standard input, output, error, with 0 for a
    // stream that has no socket.
    if (const auto streams = r.child("streams")) {
        if (streams->array().size() != 3)
            streams->fail("must list the sockets of standard input, output and error");
        StreamSockets sockets{};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            const Reader entry = streams->at(i);
            // The sign is tested first because unsignedInteger() would take -1 as
            // 18446744073709551615 and pass it on as a socket number.
            if (entry.integer() < 0) entry.fail("must be 0 (no socket) or a socket number");
            sockets[i] = entry.unsignedInteger();
        }
        code.streams = sockets;
    }
    return code;
}

void recordProcessCode(Device& device, std::int32_t pid, Value& entry) {
    if (const auto code = device.mappedCode(pid))
        entry.set("mappedCode", recordsValue(provenanceRecord(), *code));
    if (const auto named = device.namedPrograms(pid); !named.empty())
        entry.set("namedPrograms", recordsValue(namedProgramRecord(), named));
    if (const auto streams = device.streamSockets(pid)) {
        entry.set("streams", Value::array({number((*streams)[0]), number((*streams)[1]),
                                           number((*streams)[2])}));
    }
}

// The device's side: answers from what the snapshot recorded.

std::optional<std::vector<Provenance>> SnapshotDevice::mappedCode(std::int32_t pid) {
    // A pid the snapshot lacks and a process recorded without mapped code both answer nullopt.
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.code.mappedCode;
}

std::vector<NamedProgram> SnapshotDevice::namedPrograms(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::vector<NamedProgram>{}
                                           : it->second.code.namedPrograms;
}

std::optional<StreamSockets> SnapshotDevice::streamSockets(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.code.streams;
}

}  // namespace tarnwick
