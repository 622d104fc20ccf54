#pragma once

// The host traces a snapshot holds, one row each: the snapshot reader, the recorder, the
// format's documentation and diff all go through this table.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick {

struct SnapshotContents;

// One thing a device is or has, as diff compares it: the key names it, the fields are compared,
// the notes only explain it (process ids, a fact's evidence) and are never compared.
struct TraceRow {
    std::string key;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> notes;
};

// What a recording asks once for every trace: the processes, and the sockets each holds.
class TraceRecording {
  public:
    TraceRecording(Device& device, const std::vector<std::int32_t>& pids)
        : device_(device), pids_(pids) {}
    Device& device() { return device_; }
    const std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>>& socketsHeld();

  private:
    Device& device_;
    const std::vector<std::int32_t>& pids_;
    std::optional<std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>>> held_;
};

struct Trace {
    std::string_view name;     // what it is, as diff heads its rows
    std::string_view key;      // the snapshot's key
    std::string_view profile;  // the platform that has it; empty: every one
    std::string_view shape;    // "list of dictionaries" or "dictionary"
    std::string_view summary;  // what it holds, for the documentation
    std::function<std::string()> fields;
    std::function<void(const snapshot_reading::Reader& root, SnapshotContents&)> read;
    // The device's answer as the snapshot holds it; nothing where the device does not say.
    std::function<std::optional<Value>(TraceRecording&)> record;
    // diff's kind (the metrics' label) and rows; no kind where diff does not compare it.
    std::string_view kind;
    std::function<std::optional<std::vector<TraceRow>>(Device&)> rows;
};

const std::vector<Trace>& traceTable();

// Records every trace of the profile that the device answers into the snapshot: a phone is asked
// no Linux trace.
void recordTraces(Device& device, std::string_view profile, const std::vector<std::int32_t>& pids,
                  Value& snapshot);

// The documentation's row of a trace: "| `key` | shape | summary: fields |".
std::string traceDocumentationRow(const Trace& trace);

}  // namespace tarnwick
