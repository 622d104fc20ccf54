#include "platform/snapshot/snapshot_process_code.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_integrity.hpp"
#include "platform/snapshot/snapshot_reader.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"

namespace tarnwick {
namespace {

using namespace snapshot_reading;

Value number(std::uint64_t n) {
    return Value::integer(static_cast<std::int64_t>(n));
}

}  // namespace

ProcessCode readProcessCode(const Reader& r) {
    ProcessCode code;
    code.mappedCode =
        listOf<Provenance>(r, "mappedCode", [](const Reader& c) { return readProvenance(c); });
    code.namedPrograms =
        listOf<NamedProgram>(r, "namedPrograms", [](const Reader& c) {
            c.dictionary();
            return NamedProgram{required(c, "name").text(), required(c, "path").text(),
                                text(c, "package"), flag(c, "runsIt"), flag(c, "script")};
        }).value_or(std::vector<NamedProgram>{});
    if (const auto streams = r.child("streams")) {
        if (streams->array().size() != 3)
            streams->fail("must list the sockets of standard input, output and error");
        StreamSockets sockets{};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            const Reader entry = streams->at(i);
            if (entry.integer() < 0) entry.fail("must be 0 (no socket) or a socket number");
            sockets[i] = entry.unsignedInteger();
        }
        code.streams = sockets;
    }
    return code;
}

void recordProcessCode(Device& device, std::int32_t pid, Value& entry) {
    if (const auto code = device.mappedCode(pid)) {
        Value::Array list;
        for (const auto& p : *code)
            list.push_back(provenanceValue(p));
        entry.set("mappedCode", Value::array(std::move(list)));
    }
    if (const auto named = device.namedPrograms(pid); !named.empty()) {
        Value::Array list;
        for (const auto& n : named) {
            Value item = Value::dictionary({{"name", Value::string(n.name)},
                                            {"path", Value::string(n.path)},
                                            {"package", Value::string(n.package)}});
            if (n.runsIt) item.set("runsIt", Value::boolean(true));
            if (n.script) item.set("script", Value::boolean(true));
            list.push_back(std::move(item));
        }
        entry.set("namedPrograms", Value::array(std::move(list)));
    }
    if (const auto streams = device.streamSockets(pid)) {
        entry.set("streams", Value::array({number((*streams)[0]), number((*streams)[1]),
                                           number((*streams)[2])}));
    }
}

// The device's side: answers from what the snapshot recorded.

std::optional<std::vector<Provenance>> SnapshotDevice::mappedCode(std::int32_t pid) {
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
