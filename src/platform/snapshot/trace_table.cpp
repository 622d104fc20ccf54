/*
 * Builds one table of host traces, each entry holding closures that record the trace from a
 * device, read it back from a snapshot and describe its fields. The builders tie a `Device` method
 * to a member of `SnapshotContents`, and `compared` adds the rows for diff where a row function is
 * given. `recordTraces` walks the table in order and sets one key of the snapshot for each trace
 * that yields a value. The traces of sockets share two things: the list of sockets by process that
 * `TraceRecording` keeps while recording, and `socketsByPid`, which they fill while reading.
 */
#include "platform/snapshot/trace_table.hpp"

#include <type_traits>
#include <unordered_map>

#include "platform/snapshot/record_fields.hpp"
#include "platform/snapshot/snapshot_contents.hpp"
#include "platform/snapshot/trace_records.hpp"

namespace tarnwick {
namespace {

using snapshot_reading::Reader;
using namespace snapshot_records;

// How diff shows a record of a trace, under its kind; no kind where diff does not compare it.
template <typename R>
struct Rows {
    // Stays empty for a trace built with the default `Rows`, which also has no row functions.
    std::string_view kind;
    // Called once per record of a list. A trace of one record passes `nullptr` here and gives
    // `rowsOfRecord` instead.
    std::function<TraceRow(const R&)> row = nullptr;
    // For a trace of one record: the rows it makes.
    std::function<std::vector<TraceRow>(const R&)> rowsOfRecord = nullptr;
};

// Puts the separator before every text but the first: "a" and "b" give "a, b", and an empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts)
        out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Meant for the notes of a row, its third part, so that the line number stays out of the key and
// the compared fields.
std::string lineNote(std::int32_t line) {
    return "line " + std::to_string(line);
}

// Fills the parts that every builder sets the same way; the closures are left for the builder to
// add.
Trace described(std::string_view name, std::string_view key, std::string_view shape,
                std::string_view summary) {
    Trace t;
    t.name = name;
    t.key = key;
    // The default for all builders. `textsTrace` overwrites it, and an empty profile makes
    // `recordTraces` record the trace under every profile.
    t.profile = "linux";
    t.shape = shape;
    t.summary = summary;
    return t;
}

// Turns the device's answer into rows. The type of the answer picks the path at compile time: an
// answer that may be missing, holding a list or one record, or a plain list that is always there.
template <typename R, typename Answer>
void compared(Trace& t, Answer (Device::*ask)(), Rows<R> rows) {
    t.kind = rows.kind;
    // The kind is set before this return, so a trace can name a kind and still have no `rows`, as
    // the listening sockets do. Code that calls `rows` has to test it first.
    if (!rows.row && !rows.rowsOfRecord) return;
    // The row functions are copied into the closure because `rows` ends with this call. The device
    // comes in as an argument, so the one table serves different devices.
    t.rows = [ask, row = rows.row, rowsOfRecord = rows.rowsOfRecord](
                 Device& device) -> std::optional<std::vector<TraceRow>> {
        const auto answer = (device.*ask)();
        // Has to be `if constexpr`: a plain vector has neither `!answer` nor `*answer`, so the
        // first branch would not compile for it.
        if constexpr (requires { answer.answered(); }) {
            // No value means the device gave no answer, which differs from an empty list of rows:
            // answered, with nothing to show.
            if (!answer) return std::nullopt;
            std::vector<TraceRow> out;
            // A list needs `row` and a single record needs `rowsOfRecord`. The check at the top
            // only asks for one of the two, and calling the empty one would throw
            // `std::bad_function_call`.
            if constexpr (requires { answer->begin(); }) {
                for (const R& r : *answer)
                    out.push_back(row(r));
            } else {
                out = rowsOfRecord(*answer);
            }
            return out;
        } else {
            // A plain list cannot say that it is unanswered, so an empty one gives no rows rather
            // than no value.
            std::vector<TraceRow> out;
            for (const R& r : answer)
                out.push_back(row(r));
            return out;
        }
    };
}

// The answer of a trace as the snapshot holds it: a list of records, one record, or a list
// that is left out where it is empty (the device always answers it).
template <typename R>
std::optional<Value> valueOf(const Description<R>& d, const Answer<std::vector<R>>& a) {
    // Without an answer the key is left out of the snapshot; a list that was answered but is empty
    // is still handed on to be written.
    if (!a) return std::nullopt;
    return recordsValue(d, *a);
}
// Does not compete with the overload above for a list: `R` would be the record by the description
// and the vector by the answer, so deduction fails and this one drops out.
template <typename R>
std::optional<Value> valueOf(const Description<R>& d, const Answer<R>& a) {
    if (!a) return std::nullopt;
    return recordValue(d, *a);
}
template <typename R>
std::optional<Value> valueOf(const Description<R>& d, const std::vector<R>& a) {
    // Leaving the key out loses nothing, since the matching `readInto` turns a missing list back
    // into an empty one.
    if (a.empty()) return std::nullopt;
    return recordsValue(d, a);
}

// The three overloads mirror those of `valueOf`; the type of the member in `SnapshotContents`
// chooses between them.
template <typename R>
void readInto(const Description<R>& d, const Reader& root, std::string_view key,
              std::optional<std::vector<R>>& held) {
    // Assigned as it comes, so a missing list stays apart from an empty one.
    held = readRecords(d, root, key);
}
template <typename R>
void readInto(const Description<R>& d, const Reader& root, std::string_view key,
              std::optional<R>& held) {
    // Without the key, `held` is left as it was, so the contents keep the value they started with.
    if (const auto r = root.child(key)) held = readRecord(d, *r);
}
template <typename R>
void readInto(const Description<R>& d, const Reader& root, std::string_view key,
              std::vector<R>& held) {
    // A plain vector has no state for "missing", so a missing list becomes an empty one.
    held = readRecords(d, root, key).value_or(std::vector<R>{});
}

// A trace of records: what the device answers, held in the snapshot's contents.
template <typename R, typename Held, typename Asked>
Trace recordsTrace(std::string_view name, std::string_view key, std::string_view summary,
                   Held SnapshotContents::*held, Asked (Device::*ask)(),
                   const Description<R>& description, Rows<R> rows = {}) {
    // The type of the held member decides the documented shape: an optional single record is a
    // "dictionary", while a list, optional or not, is a "list of dictionaries".
    constexpr bool one = std::is_same_v<Held, std::optional<R>>;
    Trace t = described(name, key, one ? "dictionary" : "list of dictionaries", summary);
    // The closures keep a reference to the description, and the table lives until the program
    // ends. The description must live as long, so a temporary must not be passed in.
    t.fields = [&description] { return fieldsText(description); };
    // `key` is captured as a view, not as a copy of its characters. The table passes string
    // literals, which last for the whole run.
    t.read = [&description, held, key](const Reader& root, SnapshotContents& contents) {
        readInto(description, root, key, contents.*held);
    };
    t.record = [&description, ask](TraceRecording& recording) {
        return valueOf(description, (recording.device().*ask)());
    };
    compared(t, ask, rows);
    return t;
}

// Names, one text each; absent (or, where whenEmpty, written empty) when there is none.
Trace textsTrace(std::string_view name, std::string_view key, std::string_view summary,
                 std::vector<std::string> SnapshotContents::*held,
                 std::vector<std::string> (Device::*ask)(), bool whenEmpty,
                 std::string_view profile, Rows<std::string> rows = {}) {
    Trace t = described(name, key, "list of texts", summary);
    t.profile = profile;
    // Plain texts have no fields; the empty text makes `traceDocumentationRow` leave out the colon
    // after the summary.
    t.fields = [] { return std::string(); };
    t.read = [held, key](const Reader& root, SnapshotContents& contents) {
        contents.*held = snapshot_reading::texts(root, key);
    };
    t.record = [ask, whenEmpty](TraceRecording& recording) -> std::optional<Value> {
        const auto answer = (recording.device().*ask)();
        // `preloadedLibraries` passes true and is written even as an empty list;
        // `accountsOnlyInShadow` passes false and is then left out.
        if (answer.empty() && !whenEmpty) return std::nullopt;
        Value::Array list;
        for (const auto& text : answer)
            list.push_back(Value::string(text));
        return Value::array(std::move(list));
    };
    compared(t, ask, rows);
    return t;
}

// Where each socket number stands in a list of sockets: a recording matches every process's
// sockets through it, instead of scanning the list once per socket a process holds.
template <typename Socket>
std::unordered_map<std::uint64_t, std::vector<std::size_t>> placesOfSockets(
    const std::vector<Socket>& sockets) {
    // Each number maps to a list of places because entries may share one: inodes 7, 9, 7 give 7
    // the places 0 and 2, and 9 the place 1.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> places;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        places[sockets[i].inode].push_back(i);
    return places;
}

// Sockets that processes hold: each entry lists its holders, which the snapshot's device
// answers by process. Numbered by place, a socket's number is its place in the list, from 1
// (the kernel's numbers mean nothing in a file).
template <typename R>
Trace socketTrace(std::string_view name, std::string_view key, std::string_view summary,
                  std::optional<std::vector<R>> SnapshotContents::*held,
                  Answer<std::vector<R>> (Device::*ask)(), const Description<R>& description,
                  bool numberedByPlace, Rows<R> rows = {}) {
    Trace t = described(name, key, "list of dictionaries", summary);
    t.fields = [&description] {
        // The holders are no part of the record's description, so their documentation is added by
        // hand and must follow what `read` and `record` do with them.
        return fieldsText(description) +
               "; `holders` (list of process ids): the processes holding it";
    };
    t.read = [&description, held, key, numberedByPlace](const Reader& root,
                                                        SnapshotContents& contents) {
        // Local to the call, so the numbering starts again with each snapshot read.
        std::uint64_t place = 0;
        contents.*held = snapshot_reading::listOf<R>(root, key, [&](const Reader& entry) {
            R socket = readRecord(description, entry);
            // Must come before the holders are read, so that `socketsByPid` gets the same number
            // as the socket. The first entry becomes 1, the second 2.
            if (numberedByPlace) socket.inode = ++place;
            // An entry without this list is still kept as a socket, but no process is given it.
            if (const auto list = entry.child("holders")) {
                for (std::size_t i = 0; i < list->array().size(); ++i) {
                    // A pid listed twice among one socket's holders holds it once.
                    auto& sockets = contents.socketsByPid[snapshot_reading::pid(list->at(i))];
                    // Looking at the last number is enough, since the holders of one entry are
                    // handled together. Socket 3 with holders 12, 40, 12 adds 3 once to each of
                    // the two pids.
                    if (sockets.empty() || sockets.back() != socket.inode)
                        sockets.push_back(socket.inode);
                }
            }
            return socket;
        });
    };
    // Turns the device's sockets by process into processes by socket. With inodes 501 and 502,
    // where pid 10 holds both and pid 20 only 502, the entries get the holders 10, and 10 and 20.
    t.record = [&description, ask](TraceRecording& recording) -> std::optional<Value> {
        const auto sockets = (recording.device().*ask)();
        if (!sockets) return std::nullopt;
        const auto places = placesOfSockets(*sockets);
        // Runs parallel to `sockets`: the holders at index i belong to the socket at index i.
        std::vector<Value::Array> holders(sockets->size());
        for (const auto& [pid, inodes] : recording.socketsHeld()) {
            for (const std::uint64_t inode : inodes) {
                // A process may hold sockets that are not in this trace's list; their numbers are
                // not found and are passed over.
                if (const auto it = places.find(inode); it != places.end()) {
                    for (const std::size_t i : it->second)
                        holders[i].push_back(Value::integer(pid));
                }
            }
        }
        Value::Array list;
        for (std::size_t i = 0; i < sockets->size(); ++i) {
            Value entry = recordValue(description, (*sockets)[i]);
            // Set even when nobody was found to hold the socket, which then has an empty list. The
            // move is fine because each place is visited once.
            entry.set("holders", Value::array(std::move(holders[i])));
            list.push_back(std::move(entry));
        }
        return Value::array(std::move(list));
    };
    compared(t, ask, rows);
    return t;
}

// Stands in for the usual row when a record carries a reason for not being examined. The key is
// the bare file or path, and the reason is a compared field, not a note.
TraceRow notExaminedRow(const std::string& key, const std::string& why) {
    return {key, {{"not examined", why}}, {}};
}

// The order here is the order in which `recordTraces` asks the device and sets the keys.
std::vector<Trace> table() {
    using C = SnapshotContents;
    return {
        recordsTrace<KernelIntegrity>(
            "kernel modules", "kernelIntegrity",
            "A Linux kernel's integrity switches; absent, the code-signing validation fact "
            "submits signatures instead",
            &C::kernelIntegrity, &Device::kernelIntegrity, kernelIntegrityRecord(),
            {"modules", nullptr,
             [](const KernelIntegrity& k) {
                 // Only marked modules make rows, so diff does not show the other integrity
                 // switches through this trace. No marked module gives an empty list.
                 std::vector<TraceRow> rows;
                 for (const auto& [name, marks] : k.markedModules)
                     rows.push_back({name, {{"taint marks", marks}}, {}});
                 return rows;
             }}),
        socketTrace<ListeningSocket>("listening sockets", "listeningSockets",
                                     "The sockets waiting for peers", &C::listeningSockets,
                                     &Device::listeningSockets, listeningSocketRecord(), true,
                                     {"sockets"}),
        recordsTrace<Account>("accounts", "accounts", "The accounts", &C::accounts,
                              &Device::accounts, accountRecord(),
                              {"accounts",
                               [](const Account& a) {
                                   return TraceRow{
                                       a.name,
                                       {{"user id", std::to_string(a.user)},
                                        {"password", std::string(snapshot_reading::nameOf(
                                                         a.password, passwordNames()))}},
                                       {}};
                               }}),
        recordsTrace<SetIdProgram>(
            "set-id programs", "setIdPrograms",
            "The set-user-id and set-group-id programs, and the programs with file capabilities, "
            "found where `docs/linux-mapping.md` says",
            &C::setIdPrograms, &Device::setIdPrograms, setIdProgramRecord(),
            {"setid",
             [](const SetIdProgram& p) {
                 // A program with both bits shows "set-user-id, set-group-id"; one listed only for
                 // its file capabilities shows an empty text.
                 std::vector<std::string> bits;
                 if (p.setUser) bits.emplace_back("set-user-id");
                 if (p.setGroup) bits.emplace_back("set-group-id");
                 return TraceRow{
                     p.path, {{"owner", std::to_string(p.owner)}, {"bits", joined(bits)}}, {}};
             }}),
        // A start-up entry is its file and command: a line moved by an edit above it is the
        // same entry.
        recordsTrace<PersistenceEntry>(
            "start-up entries", "persistence", "The commands the host starts by itself",
            &C::persistence, &Device::persistenceEntries, startUpEntryRecord(),
            {"startup",
             [](const PersistenceEntry& e) {
                 // The missing programs are compared too, so a program that vanishes shows up even
                 // though the command stays the same.
                 return TraceRow{e.file + ": " + e.command,
                                 {{"programs", joined(e.programs)},
                                  {"missing programs", joined(e.missingPrograms)}},
                                 {lineNote(e.line)}};
             }}),
        // A setting is known by its file and name: the line it stands on is a note.
        recordsTrace<BootSetting>(
            "boot-time kernel settings", "bootSettings",
            "The kernel settings the host applies as it boots, in its order", &C::bootSettings,
            &Device::bootSettings, bootSettingRecord(),
            {"bootsettings",
             [](const BootSetting& s) {
                 // Comes first because the row below builds its key from a name, and this record
                 // is keyed by its file alone.
                 if (!s.notExamined.empty()) return notExaminedRow(s.file, s.notExamined);
                 return TraceRow{s.file + ": " + s.name, {{"value", s.value}}, {lineNote(s.line)}};
             }}),
        recordsTrace<TrustedCertificate>(
            "trusted certificates", "trustedCertificates",
            "The system's trust store (the packages of the targets are recorded in `packages`)",
            &C::trustedCertificates, &Device::trustedCertificates, certificateRecord(),
            {"trust",
             [](const TrustedCertificate& c) {
                 if (!c.notExamined.empty()) return notExaminedRow(c.path, c.notExamined);
                 // The path is the key and the target a compared field, so a path that leads to
                 // another file is a change of one entry, not one removed and one added.
                 return TraceRow{c.path, {{"file", c.target}}, {}};
             }}),
        // The injected-library fact is the phone's too: every profile records these.
        textsTrace("preloaded libraries", "preloadedLibraries",
                   "The libraries the loader preloads into every program (`/etc/ld.so.preload`)",
                   &C::preloadedLibraries, &Device::preloadedLibraries, true, "",
                   {"preload",
                    [](const std::string& library) {
                        // The library is the whole key, with nothing to compare under it: a row
                        // can appear or vanish, but not change.
                        return TraceRow{library, {}, {}};
                    }}),
        // A folder is known by the file that adds it: its line is a note.
        recordsTrace<LoaderFolder>(
            "loader folders", "loaderFolders",
            "The folders the loader's configuration adds, in its order (the packages of the "
            "files and folders are recorded in `packages`)",
            &C::loaderFolders, &Device::loaderFolders, loaderFolderRecord(),
            {"loader",
             [](const LoaderFolder& f) {
                 if (!f.notExamined.empty()) return notExaminedRow(f.file, f.notExamined);
                 return TraceRow{f.file + ": " + f.folder, {}, {lineNote(f.line)}};
             }}),
        // The packaged files that differ from what their package installed. A host with one
        // changed file (an administrator's own patch) already fails the fact, so a file that
        // changes after it is told only here. How a file changed (its digests) is a note: a
        // digest taken from the cache says so, which is no change of the file.
        recordsTrace<PackagedCodeIntegrity>(
            "packaged code", "packagedCode",
            "How every program and library that a package installed compares on disk with its "
            "package's digest (`docs/linux-mapping.md`); absent, the device has no package "
            "database and both facts pass",
            &C::packagedCode, &Device::packagedCodeIntegrity, packagedCodeRecord(),
            {"packaged", nullptr,
             [](const PackagedCodeIntegrity& p) {
                 // Changed and missing files share the path as their key, so a file that goes from
                 // changed to missing keeps its key and differs in its state.
                 std::vector<TraceRow> rows;
                 for (const auto& f : p.changed)
                     rows.push_back(
                         {f.path, {{"state", "changed"}, {"package", f.package}}, {f.detail}});
                 for (const auto& f : p.missing)
                     rows.push_back({f.path, {{"state", "missing"}, {"package", f.package}}, {}});
                 return rows;
             }}),
        recordsTrace<AccessConfiguration>(
            "access rules", "access",
            "The lines of the authentication configuration that can let someone in", &C::access,
            &Device::accessConfiguration, accessRecord()),
        recordsTrace<DeviceFolderStray>(
            "strays of /dev", "deviceFolderStrays", "The files of `/dev` that no driver made",
            &C::deviceFolderStrays, &Device::deviceFolderStrays, strayRecord()),
        socketTrace<RawSocket>("raw sockets", "rawSockets", "The raw IP sockets", &C::rawSockets,
                               &Device::rawSockets, rawSocketRecord(), false),
        recordsTrace<Mount>("mounts", "mounts", "The mount table as Tarnwick sees it", &C::mounts,
                            &Device::mounts, mountRecord()),
        socketTrace<PacketSocket>("packet sockets", "packetSockets", "The packet sockets",
                                  &C::packetSockets, &Device::packetSockets, packetSocketRecord(),
                                  false),
        recordsTrace<NetworkInterface>("interfaces", "interfaces", "The network interfaces",
                                       &C::interfaces, &Device::networkInterfaces,
                                       interfaceRecord()),
        recordsTrace<ConnectedSocket>("connections", "connections",
                                      "The TCP and UDP sockets with a peer", &C::connections,
                                      &Device::connectedSockets, connectionRecord()),
        recordsTrace<HiddenSocket>(
            "sockets in one view", "socketsInOneView",
            "The TCP and UDP sockets only one of the kernel's two accounts shows in two readings "
            "of each (absent when there is none)",
            &C::socketsInOneView, &Device::socketsInOneView, hiddenSocketRecord()),
        recordsTrace<RestlessProgram>(
            "restless programs", "restlessPrograms",
            "The programs that kept changing their pid while the process listing was sampled "
            "(absent when there is none)",
            &C::restlessPrograms, &Device::restlessPrograms, restlessProgramRecord()),
        textsTrace("accounts only in shadow", "accountsOnlyInShadow",
                   "The names `/etc/shadow` keeps an entry for that no line of `/etc/passwd` "
                   "names (absent when there is none, or the shadow file cannot be read)",
                   &C::accountsOnlyInShadow, &Device::accountsOnlyInShadow, false, "linux"),
        recordsTrace<GroupMember>(
            "members only in groups", "membersOnlyInGroups",
            "The members of `/etc/group`'s groups that no line of `/etc/passwd` names (absent "
            "when there is none, or where accounts may come from a directory service)",
            &C::membersOnlyInGroups, &Device::membersOnlyInGroups, groupMemberRecord()),
    };
}

}  // namespace

// Asks the device for each pid's sockets on the first call and keeps the result, so the three
// socket traces cost one pass over the processes. The reference points into this recording and
// must not outlive it.
const std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>>&
TraceRecording::socketsHeld() {
    if (!held_) {
        // Set before the loop, so that an empty list of pids also counts as asked.
        held_.emplace();
        for (const std::int32_t pid : pids_)
            held_->emplace_back(pid, device_.socketsOfProcess(pid));
    }
    return *held_;
}

// The table is built on the first call, and C++ makes that initialisation happen once even with
// several threads. References to it stay valid until the program ends.
const std::vector<Trace>& traceTable() {
    static const std::vector<Trace> traces = table();
    return traces;
}

void recordTraces(Device& device, std::string_view profile, const std::vector<std::int32_t>& pids,
                  Value& snapshot) {
    // One recording serves the whole walk; a new one per trace would ask for every process's
    // sockets again.
    TraceRecording recording(device, pids);
    for (const auto& trace : traceTable()) {
        // Under "linux" every trace of the table is recorded; under another profile only the
        // preloaded libraries, whose profile is empty.
        if (!trace.profile.empty() && trace.profile != profile) continue;
        // A trace without a value sets no key, so its absence from the snapshot carries the
        // meaning its summary gives.
        if (auto value = trace.record(recording))
            snapshot.set(std::string(trace.key), std::move(*value));
    }
}

// Makes one row of a Markdown table: key, shape, then the summary with the fields after a colon.
// The closing full stop is added here, so summaries and field texts are written without one.
std::string traceDocumentationRow(const Trace& trace) {
    std::string fields = trace.fields();
    return "| `" + std::string(trace.key) + "` | " + std::string(trace.shape) + " | " +
           std::string(trace.summary) + (fields.empty() ? "" : ": " + fields) + ". |";
}

}  // namespace tarnwick
