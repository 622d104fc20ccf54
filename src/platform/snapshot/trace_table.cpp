#include "platform/snapshot/trace_table.hpp"

#include <stdexcept>

#include "platform/snapshot/record_fields.hpp"
#include "platform/snapshot/snapshot_contents.hpp"
#include "platform/snapshot/trace_records.hpp"

namespace tarnwick {
namespace {

using snapshot_reading::Reader;
using namespace snapshot_records;

// How diff shows a record: its key, the fields it compares and the notes that explain it.
template <typename R>
struct Rows {
    std::string_view kind;
    std::function<std::string(const R&)> key;
    std::vector<std::pair<std::string, std::function<std::string(const R&)>>> fields;
    std::function<std::vector<std::string>(const R&)> notes = nullptr;
};

std::string valueText(const Value& v) {
    if (const auto* s = v.asString()) return *s;
    if (const auto* n = v.asInteger()) return std::to_string(*n);
    if (const auto* b = v.asBoolean()) return *b ? "yes" : "no";
    std::string out;
    if (const auto* list = v.asArray()) {
        for (const auto& item : *list)
            out += (out.empty() ? "" : ", ") + valueText(item);
    }
    return out;
}

// A field of the record as diff shows it: the text of what the snapshot writes for it.
template <typename R>
std::function<std::string(const R&)> shown(const Description<R>& description,
                                           std::string_view key) {
    for (const auto& f : description.fields) {
        if (f.key == key) return [write = f.write](const R& r) { return valueText(write(r)); };
    }
    throw std::logic_error("no field " + std::string(key));
}

template <typename R>
std::vector<TraceRow> rowsOf(const Rows<R>& rows, const std::vector<R>& records) {
    std::vector<TraceRow> out;
    for (const R& r : records) {
        TraceRow row{rows.key(r), {}, rows.notes ? rows.notes(r) : std::vector<std::string>{}};
        for (const auto& [label, text] : rows.fields)
            row.fields.emplace_back(label, text(r));
        out.push_back(std::move(row));
    }
    return out;
}

// A trace that is a list of records.
template <typename R>
Trace listTrace(std::string_view name, std::string_view key, std::string_view summary,
                std::optional<std::vector<R>> SnapshotContents::*held,
                std::optional<std::vector<R>> (Device::*ask)(), const Description<R>& description,
                Rows<R> rows) {
    Trace t;
    t.name = name;
    t.key = key;
    t.profile = "linux";
    t.shape = "list of dictionaries";
    t.summary = summary;
    t.fields = [&description] { return fieldsText(description); };
    t.read = [&description, held, key](const Reader& root, SnapshotContents& contents) {
        contents.*held = readRecords(description, root, key);
    };
    t.record = [&description, ask](Device& device,
                                   const std::vector<std::int32_t>&) -> std::optional<Value> {
        const auto answer = (device.*ask)();
        if (!answer) return std::nullopt;
        return recordsValue(description, *answer);
    };
    t.kind = rows.kind;
    if (!rows.kind.empty()) {
        t.rows = [ask, rows](Device& device) -> std::optional<std::vector<TraceRow>> {
            const auto answer = (device.*ask)();
            if (!answer) return std::nullopt;
            return rowsOf(rows, *answer);
        };
    }
    return t;
}

// A trace that is one record.
template <typename R>
Trace recordTrace(std::string_view name, std::string_view key, std::string_view summary,
                  std::optional<R> SnapshotContents::*held, std::optional<R> (Device::*ask)(),
                  const Description<R>& description) {
    Trace t;
    t.name = name;
    t.key = key;
    t.profile = "linux";
    t.shape = "dictionary";
    t.summary = summary;
    t.fields = [&description] { return fieldsText(description); };
    t.read = [&description, held, key](const Reader& root, SnapshotContents& contents) {
        if (const auto r = root.child(key)) contents.*held = readRecord(description, *r);
    };
    t.record = [&description, ask](Device& device,
                                   const std::vector<std::int32_t>&) -> std::optional<Value> {
        const auto answer = (device.*ask)();
        if (!answer) return std::nullopt;
        return recordValue(description, *answer);
    };
    return t;
}

std::vector<Trace> table() {
    const auto& account = accountRecord();
    return {
        listTrace<Account>(
            "accounts", "accounts", "The accounts", &SnapshotContents::accounts, &Device::accounts,
            account,
            {"accounts",
             [](const Account& a) { return a.name; },
             {{"user id", shown(account, "user")}, {"password", shown(account, "password")}}}),
        recordTrace<AccessConfiguration>(
            "access rules", "access",
            "The lines of the authentication configuration that can let someone in",
            &SnapshotContents::access, &Device::accessConfiguration, accessRecord()),
    };
}

}  // namespace

const std::vector<Trace>& traceTable() {
    static const std::vector<Trace> traces = table();
    return traces;
}

void recordTraces(Device& device, const std::vector<std::int32_t>& pids, Value& snapshot) {
    for (const auto& trace : traceTable()) {
        if (auto value = trace.record(device, pids))
            snapshot.set(std::string(trace.key), std::move(*value));
    }
}

std::string traceDocumentationRow(const Trace& trace) {
    return "| `" + std::string(trace.key) + "` | " + std::string(trace.shape) + " | " +
           std::string(trace.summary) + ": " + trace.fields() +
           ". Absent: the device does not "
           "say. |";
}

}  // namespace tarnwick
