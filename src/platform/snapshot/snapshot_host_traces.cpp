/*
 * Carries the traces of a host, such as its listening sockets, accounts and start-up entries, into
 * a snapshot and back out. recordHostTraces asks a Device and writes the answers as values,
 * readHostTraces parses them into a HostTraces, and the SnapshotDevice methods at the end answer
 * from it. Writers and readers share the name tables and must agree on keys and on what an omitted
 * key means. A question the device could not answer leaves its key out and reads back as nullopt,
 * while an empty answer stays an empty list.
 */
#include "platform/snapshot/snapshot_host_traces.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"

namespace tarnwick {
namespace {

using snapshot_reading::Reader;
using Password = Account::Password;

// Used in both directions, by named when reading and by nameOf when writing, so changing a
// spelling here makes existing snapshots unreadable. Each table needs a row for every value of its
// enum, because nameOf falls back to the first row.
constexpr std::pair<Password, std::string_view> kPasswords[] = {{Password::Set, "set"},
                                                                {Password::Empty, "empty"},
                                                                {Password::Locked, "locked"},
                                                                {Password::Unknown, "unknown"}};

using Kind = AccessRule::Kind;
constexpr std::pair<Kind, std::string_view> kRuleKinds[] = {
    {Kind::PamPermit, "pamPermit"},           {Kind::PamModule, "pamModule"},
    {Kind::SudoNoPassword, "sudoNoPassword"}, {Kind::AuthorizedKeys, "authorizedKeys"},
    {Kind::EmptyPasswords, "emptyPasswords"}, {Kind::NotExamined, "notExamined"},
    {Kind::KeysCommand, "keysCommand"}};

using StrayKind = DeviceFolderStray::Kind;
constexpr std::pair<StrayKind, std::string_view> kStrayKinds[] = {
    {StrayKind::File, "file"},
    {StrayKind::Executable, "executable"},
    {StrayKind::HiddenFolder, "hiddenFolder"},
    {StrayKind::NotExamined, "notExamined"}};

// The value of a name in one of the tables above, or the reader's failure naming them all.
template <typename T, std::size_t N>
T named(const Reader& r, const std::pair<T, std::string_view> (&table)[N]) {
    // Collects the names passed over so far, quoted and separated by commas, for use if none
    // matches. For kPasswords the failure reads: must be one of "set", "empty", "locked",
    // "unknown".
    std::string all;
    for (const auto& [value, name] : table) {
        if (r.text() == name) return value;
        all += (all.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    r.fail("must be one of " + all);
}

// The returned view points at a string literal in a constant table, so it stays valid for the
// whole run. A value without a row gets the name in the first row.
template <typename T, std::size_t N>
std::string_view nameOf(T value, const std::pair<T, std::string_view> (&table)[N]) {
    for (const auto& [v, name] : table) {
        if (v == value) return name;
    }
    return table[0].second;
}

// The failure is reported on the parent, since a missing key has no Reader of its own to name.
Reader required(const Reader& r, std::string_view key) {
    auto c = r.child(key);
    if (!c) r.fail("must give its " + std::string(key));
    return *c;
}

// The number is checked as 64 bits before it is narrowed, so 2147483648 is refused and does not
// wrap to a negative id. Refusing 0 as well leaves 0 free to mean "no process", as in
// ProcessTraces::tracer.
std::int32_t pid(const Reader& r) {
    const std::int64_t n = r.integer();
    if (n < 1 || n > std::numeric_limits<std::int32_t>::max())
        r.fail("must be a process id from 1 to 2147483647");
    return static_cast<std::int32_t>(n);
}

// An absent key and an empty list both give an empty vector, which is why the writers below can
// leave empty lists out.
std::vector<std::string> texts(const Reader& r, std::string_view key) {
    std::vector<std::string> out;
    if (const auto list = r.child(key)) {
        for (std::size_t i = 0; i < list->array().size(); ++i)
            out.push_back(list->at(i).text());
    }
    return out;
}

bool flag(const Reader& r, std::string_view key) {
    return r.field<bool>(key, false, [](const Reader& c) { return c.boolean(); });
}

// Calls read(entry) for each entry of the list under key; nothing when the key is absent.
template <typename T, typename Read>
std::optional<std::vector<T>> listOf(const Reader& root, std::string_view key, Read read) {
    // Absence gives nullopt and an empty list gives an empty vector, so "not recorded" stays
    // distinct from "none found". Entries are read strictly in list order, which the socket
    // numbering in readHostTraces depends on, and an entry that is not a dictionary fails before
    // read sees it.
    const auto list = root.child(key);
    if (!list) return std::nullopt;
    std::vector<T> out;
    for (std::size_t i = 0; i < list->array().size(); ++i) {
        const Reader entry = list->at(i);
        entry.dictionary();
        out.push_back(read(entry));
    }
    return out;
}

// The number comes from the caller and stands in for the kernel's inode, linking this socket to
// the entries of socketsByPid.
ListeningSocket socket(const Reader& r, std::uint64_t number) {
    ListeningSocket s;
    const Reader protocol = required(r, "protocol");
    s.protocol = protocol.text();
    if (s.protocol != "TCP" && s.protocol != "UDP") protocol.fail("must be \"TCP\" or \"UDP\"");
    s.address = snapshot_reading::optionalText(r, "address").value_or("");
    const Reader port = required(r, "port");
    // The range is checked before the cast to 16 bits, where 65536 would turn into 0.
    if (port.integer() < 1 || port.integer() > 65535) port.fail("must be a port from 1 to 65535");
    s.port = static_cast<std::uint16_t>(port.integer());
    s.inode = number;
    return s;
}

Value textList(const std::vector<std::string>& items) {
    Value::Array list;
    for (const auto& item : items)
        list.push_back(Value::string(item));
    return Value::array(std::move(list));
}

// Replaces kernel socket numbers by the list of processes holding each socket, since the numbers
// themselves are not written. For example, with listening inodes 71 and 90 and a pid 300 holding
// 90 and 95, the second socket gets holders [300], the first gets an empty list, and 95 is dropped
// because it is not a listening socket.
Value socketsValue(Device& device, const std::vector<ListeningSocket>& sockets,
                   const std::vector<std::int32_t>& pids) {
    const auto places = placesOfSockets(sockets);
    // Runs parallel to sockets: holders[i] belongs to sockets[i]. One inode may have several
    // places, and the process is then added at each of them.
    std::vector<Value::Array> holders(sockets.size());
    for (const std::int32_t p : pids) {
        for (const std::uint64_t inode : device.socketsOfProcess(p)) {
            if (const auto it = places.find(inode); it != places.end()) {
                for (const std::size_t i : it->second)
                    holders[i].push_back(Value::integer(p));
            }
        }
    }
    Value::Array list;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // The holder list is moved out, so holders[i] is spent after this and must not be read
        // again.
        list.push_back(Value::dictionary({{"protocol", Value::string(sockets[i].protocol)},
                                          {"address", Value::string(sockets[i].address)},
                                          {"port", Value::integer(sockets[i].port)},
                                          {"holders", Value::array(std::move(holders[i]))}}));
    }
    return Value::array(std::move(list));
}

Value accountsValue(const std::vector<Account>& accounts) {
    Value::Array list;
    for (const auto& a : accounts) {
        Value entry = Value::dictionary(
            {{"name", Value::string(a.name)},
             {"user", Value::integer(a.user)},
             {"password", Value::string(std::string(nameOf(a.password, kPasswords)))}});
        // Empty values are left out and readHostTraces fills them in as empty again, so an account
        // comes back unchanged.
        if (!a.shell.empty()) entry.set("shell", Value::string(a.shell));
        if (!a.home.empty()) entry.set("home", Value::string(a.home));
        if (!a.groups.empty()) entry.set("groups", textList(a.groups));
        list.push_back(std::move(entry));
    }
    return Value::array(std::move(list));
}

// Writes the rules in their given order. The subject and the immutable mark appear only when set,
// matching the reader's defaults of an empty text and false.
Value accessValue(const AccessConfiguration& access) {
    Value::Array rules;
    for (const auto& r : access.rules) {
        Value entry =
            Value::dictionary({{"kind", Value::string(std::string(nameOf(r.kind, kRuleKinds)))},
                               {"file", Value::string(r.file)},
                               {"line", Value::integer(r.line)},
                               {"text", Value::string(r.text)}});
        if (!r.subject.empty()) entry.set("subject", Value::string(r.subject));
        if (r.immutable) entry.set("immutable", Value::boolean(true));
        rules.push_back(std::move(entry));
    }
    return Value::dictionary({{"firstUserId", Value::integer(access.firstUserId)},
                              {"rules", Value::array(std::move(rules))}});
}

Value straysValue(const std::vector<DeviceFolderStray>& strays) {
    Value::Array list;
    for (const auto& s : strays) {
        list.push_back(
            Value::dictionary({{"path", Value::string(s.path)},
                               {"kind", Value::string(std::string(nameOf(s.kind, kStrayKinds)))}}));
    }
    return Value::array(std::move(list));
}

Value setIdValue(const std::vector<SetIdProgram>& programs) {
    Value::Array list;
    for (const auto& p : programs) {
        Value program = Value::dictionary({{"path", Value::string(p.path)},
                                           {"owner", Value::integer(p.owner)},
                                           {"setUser", Value::boolean(p.setUser)},
                                           {"setGroup", Value::boolean(p.setGroup)}});
        // An absent key stands for an empty text here, for both the capabilities and the reason a
        // program was not examined.
        if (!p.capabilities.empty()) program.set("capabilities", Value::string(p.capabilities));
        if (!p.notExamined.empty()) program.set("notExamined", Value::string(p.notExamined));
        list.push_back(std::move(program));
    }
    return Value::array(std::move(list));
}

// The file, line and command are written for each entry, and the rest only when it holds
// something. An entry without missing programs or modules therefore carries no key for them, and
// texts and flag restore the empty lists and false.
Value persistenceValue(const std::vector<PersistenceEntry>& entries) {
    Value::Array list;
    for (const auto& e : entries) {
        Value entry = Value::dictionary({{"file", Value::string(e.file)},
                                         {"line", Value::integer(e.line)},
                                         {"command", Value::string(e.command)}});
        if (!e.programs.empty()) entry.set("programs", textList(e.programs));
        if (!e.missingPrograms.empty()) entry.set("missingPrograms", textList(e.missingPrograms));
        if (!e.missingModules.empty()) entry.set("missingModules", textList(e.missingModules));
        if (!e.notExamined.empty()) entry.set("notExamined", Value::string(e.notExamined));
        if (e.inlineCode) entry.set("inlineCode", Value::boolean(true));
        if (!e.changedFromPackage.empty())
            entry.set("changedFromPackage", Value::string(e.changedFromPackage));
        list.push_back(std::move(entry));
    }
    return Value::array(std::move(list));
}

}  // namespace

// A pid that held no recorded socket gets an empty list, the same answer as a pid the snapshot
// does not know.
std::vector<std::uint64_t> HostTraces::socketsOf(std::int32_t p) const {
    const auto it = socketsByPid.find(p);
    return it == socketsByPid.end() ? std::vector<std::uint64_t>{} : it->second;
}

// Reads each section on its own, so a snapshot may hold some of them and lack others. The braced
// initialisers below fill members by position, so their values must stay in the order in which
// each type takes them. They are also evaluated from left to right, so the first missing key in
// that order is the one reported.
HostTraces readHostTraces(const Reader& root) {
    HostTraces t;
    // Socket numbers are the kernel's and mean nothing in a file: a socket is known by its place.
    std::uint64_t number = 0;
    t.listeningSockets = listOf<ListeningSocket>(root, "listeningSockets", [&](const Reader& r) {
        // Counting up before use numbers the sockets from 1 in list order. The same number goes
        // into socketsByPid and into the socket's inode, which is what lets a process be matched
        // to its sockets again.
        ++number;
        if (const auto list = r.child("holders")) {
            // A pid listed twice among one socket's holders holds it once.
            for (std::size_t i = 0; i < list->array().size(); ++i) {
                // Looking up the pid creates its list on first use. Comparing with the last number
                // is enough to find a repeat, as the holders of one socket are finished before the
                // next number is given. Holders [300, 300] for socket 1 and [300] for socket 2
                // leave pid 300 with 1 and 2.
                auto& held = t.socketsByPid[pid(list->at(i))];
                if (held.empty() || held.back() != number) held.push_back(number);
            }
        }
        return socket(r, number);
    });
    t.accounts = listOf<Account>(root, "accounts", [](const Reader& r) {
        return Account{required(r, "name").text(),
                       required(r, "user").word(),
                       named(required(r, "password"), kPasswords),
                       snapshot_reading::optionalText(r, "shell").value_or(""),
                       snapshot_reading::optionalText(r, "home").value_or(""),
                       texts(r, "groups")};
    });
    t.setIdPrograms = listOf<SetIdProgram>(root, "setIdPrograms", [](const Reader& r) {
        const auto notExamined = r.child("notExamined");
        return SetIdProgram{required(r, "path").text(),
                            required(r, "owner").word(),
                            flag(r, "setUser"),
                            flag(r, "setGroup"),
                            snapshot_reading::optionalText(r, "capabilities").value_or(""),
                            notExamined ? notExamined->text() : std::string()};
    });
    // Mirrors persistenceValue: file and command are required, and keys that were left out come
    // back as empty texts, empty lists or false.
    t.persistence = listOf<PersistenceEntry>(root, "persistence", [](const Reader& r) {
        const auto notExamined = r.child("notExamined");
        return PersistenceEntry{
            required(r, "file").text(),
            snapshot_reading::int32Field(r, "line"),
            required(r, "command").text(),
            texts(r, "programs"),
            texts(r, "missingPrograms"),
            texts(r, "missingModules"),
            notExamined ? notExamined->text() : std::string(),
            flag(r, "inlineCode"),
            snapshot_reading::optionalText(r, "changedFromPackage").value_or("")};
    });
    if (const auto access = root.child("access")) {
        access->dictionary();
        AccessConfiguration c;
        // A configuration that does not give firstUserId gets 1000.
        c.firstUserId = access->field<std::uint32_t>("firstUserId", 1000,
                                                     [](const Reader& f) { return f.word(); });
        // With access given but no rules in it, the rules become an empty list. A missing access
        // section is different: t.access then stays unset.
        c.rules = listOf<AccessRule>(*access, "rules", [](const Reader& r) {
                      return AccessRule{named(required(r, "kind"), kRuleKinds),
                                        required(r, "file").text(),
                                        snapshot_reading::int32Field(r, "line"),
                                        snapshot_reading::optionalText(r, "text").value_or(""),
                                        snapshot_reading::optionalText(r, "subject").value_or(""),
                                        flag(r, "immutable")};
                  }).value_or(std::vector<AccessRule>{});
        t.access = std::move(c);
    }
    t.deviceFolderStrays =
        listOf<DeviceFolderStray>(root, "deviceFolderStrays", [](const Reader& r) {
            return DeviceFolderStray{required(r, "path").text(),
                                     named(required(r, "kind"), kStrayKinds)};
        });
    return t;
}

// Absent texts become empty and an absent user becomes 0, which is also the id of root.
// processTracesValue therefore writes the user even when it is 0.
ProcessTraces readProcessTraces(const Reader& r) {
    r.dictionary();
    ProcessTraces t;
    t.name = snapshot_reading::optionalText(r, "name").value_or("");
    t.commandName = snapshot_reading::optionalText(r, "commandName").value_or("");
    t.script = snapshot_reading::optionalText(r, "script").value_or("");
    t.user = r.field<std::uint32_t>("user", 0, [](const Reader& c) { return c.word(); });
    // The default of 0 means that no process traces this one. It bypasses pid, which refuses 0, so
    // a snapshot must leave the key out to say this and may not write a 0.
    t.tracer = r.field<std::int32_t>("tracer", 0, [](const Reader& c) { return pid(c); });
    return t;
}

Value processTracesValue(const ProcessTraces& t) {
    Value entry = Value::dictionary({{"name", Value::string(t.name)},
                                     {"commandName", Value::string(t.commandName)},
                                     {"user", Value::integer(t.user)}});
    // A tracer of 0 has to be left out, because readProcessTraces would refuse it as a process id.
    if (t.tracer != 0) entry.set("tracer", Value::integer(t.tracer));
    if (!t.script.empty()) entry.set("script", Value::string(t.script));
    return entry;
}

// Asks the device for each kind of trace and writes the answers it gives. Along the way it gathers
// the files whose package is of interest, and looks those packages up at the end. The pids are
// used only to find the holders of the sockets, so a holder missing from them is missing from the
// snapshot too. Packages recorded by earlier steps must already be in the snapshot when this runs.
void recordHostTraces(Device& device, const std::vector<std::int32_t>& pids, Value& snapshot) {
    // A set, so a program named by several entries is looked up once, and in a fixed order that
    // keeps the written packages in path order.
    std::set<std::string> askedAbout;
    if (const auto sockets = device.listeningSockets())
        snapshot.set("listeningSockets", socketsValue(device, *sockets, pids));
    if (const auto accounts = device.accounts()) snapshot.set("accounts", accountsValue(*accounts));
    if (const auto programs = device.setIdPrograms()) {
        snapshot.set("setIdPrograms", setIdValue(*programs));
        for (const auto& p : *programs)
            askedAbout.insert(p.path);
    }
    if (const auto entries = device.persistenceEntries()) {
        snapshot.set("persistence", persistenceValue(*entries));
        // The start-up facts ask who installed each start-up file and each program it starts.
        for (const auto& e : *entries) {
            askedAbout.insert(e.file);
            askedAbout.insert(e.programs.begin(), e.programs.end());
        }
    }
    if (const auto access = device.accessConfiguration()) {
        snapshot.set("access", accessValue(*access));
        for (const auto& r : access->rules) {
            // For these two kinds the subject is looked up as a file. The subjects of other kinds
            // are not passed to packageOfFile.
            if (r.kind == AccessRule::Kind::PamModule || r.kind == AccessRule::Kind::KeysCommand)
                askedAbout.insert(r.subject);
        }
    }
    if (const auto strays = device.deviceFolderStrays())
        snapshot.set("deviceFolderStrays", straysValue(*strays));
    // Added to the packages recorded before, in one pass: a path asked about twice keeps the
    // answer it had first.
    Value::Dictionary packages;
    // Works on a copy, as set below replaces the whole packages value; starting from nothing would
    // lose what was recorded before.
    if (const Value* before = snapshot.find("packages"); before && before->asDictionary())
        packages = *before->asDictionary();
    for (const auto& path : askedAbout) {
        // A file for which the device gives no package is left out, so it has no entry rather than
        // an empty one.
        if (const auto package = device.packageOfFile(path))
            packages.emplace_back(path, Value::string(*package));
    }
    // New answers were appended behind the earlier ones, and that order is what makes the earlier
    // ones win: if "/sbin/a" was recorded as "base", a second "/sbin/a" further back is dropped.
    // The key is written even when there are no packages at all.
    snapshot.set("packages", dictionaryOfFirstKeys(std::move(packages)));
}

// The device's side: answers from what the snapshot recorded.

std::optional<std::vector<ListeningSocket>> SnapshotDevice::listeningSockets() {
    // Unset when the snapshot had no such list, which tells the caller that the question was not
    // answered, not that nothing listens. The other getters that return a HostTraces member pass
    // on absence in the same way.
    return contents_.hostTraces.listeningSockets;
}

// Joins the sockets recorded in three separate places: the listening ones, those of the running
// code and those of the configuration. held is a copy, so appending to it leaves the snapshot's
// contents unchanged. Repeated numbers are not removed.
std::vector<std::uint64_t> SnapshotDevice::socketsOfProcess(std::int32_t p) {
    auto held = contents_.hostTraces.socketsOf(p);
    for (const std::uint64_t packet : contents_.runningCode.socketsOf(p))
        held.push_back(packet);
    for (const std::uint64_t raw : contents_.configuration.socketsOf(p))
        held.push_back(raw);
    return held;
}

std::optional<std::vector<Account>> SnapshotDevice::accounts() {
    return contents_.hostTraces.accounts;
}

std::optional<std::vector<SetIdProgram>> SnapshotDevice::setIdPrograms() {
    return contents_.hostTraces.setIdPrograms;
}

std::optional<std::vector<PersistenceEntry>> SnapshotDevice::persistenceEntries() {
    return contents_.hostTraces.persistence;
}

std::optional<AccessConfiguration> SnapshotDevice::accessConfiguration() {
    return contents_.hostTraces.access;
}

std::optional<std::vector<DeviceFolderStray>> SnapshotDevice::deviceFolderStrays() {
    return contents_.hostTraces.deviceFolderStrays;
}

// Gives nullopt both for a pid the snapshot does not list and for a listed process recorded
// without traces, so a caller cannot tell these two cases apart from this answer alone.
std::optional<ProcessTraces> SnapshotDevice::processTraces(std::int32_t p) {
    const auto it = contents_.processes.find(p);
    return it == contents_.processes.end() ? std::nullopt : it->second.traces;
}

}  // namespace tarnwick
