/*
 * Reads and writes what a process shows of itself, and answers for it on replay. Processes and
 * their sockets sit in separate maps of the loaded contents, both keyed by pid, so one can have an
 * entry where the other has none.
 */
#include "platform/snapshot/snapshot_process_traces.hpp"

#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick {

using namespace snapshot_reading;

ProcessTraces readProcessTraces(const Reader& r) {
    r.dictionary();
    ProcessTraces t;
    t.name = text(r, "name");
    t.commandName = text(r, "commandName");
    t.script = text(r, "script");
    t.user = r.field<std::uint32_t>("user", 0, [](const Reader& c) { return c.word(); });
    // A tracer that is present must be a real process id, from 1 up; 0 stands for none and comes
    // only from the key's absence.
    t.tracer = r.field<std::int32_t>("tracer", 0, [](const Reader& c) { return pid(c); });
    return t;
}

Value processTracesValue(const ProcessTraces& t) {
    Value entry = Value::dictionary({{"name", Value::string(t.name)},
                                     {"commandName", Value::string(t.commandName)},
                                     {"user", Value::integer(t.user)}});
    // A tracer of 0 must stay unwritten, because pid() would refuse it on reading.
    if (t.tracer != 0) entry.set("tracer", Value::integer(t.tracer));
    if (!t.script.empty()) entry.set("script", Value::string(t.script));
    return entry;
}

// The device's side: answers from what the snapshot recorded.

std::vector<std::uint64_t> SnapshotDevice::socketsOfProcess(std::int32_t p) {
    // An unknown pid gives an empty list, the same answer as a process holding no sockets.
    const auto it = contents_.socketsByPid.find(p);
    return it == contents_.socketsByPid.end() ? std::vector<std::uint64_t>{} : it->second;
}

std::optional<ProcessTraces> SnapshotDevice::processTraces(std::int32_t p) {
    const auto it = contents_.processes.find(p);
    return it == contents_.processes.end() ? std::nullopt : it->second.traces;
}

}  // namespace tarnwick
