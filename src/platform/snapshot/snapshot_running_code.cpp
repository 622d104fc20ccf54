/*
 * Carries a host's mounts, sockets, interfaces and restless programs, and a process's mapped code,
 * named programs and stream sockets, into a snapshot and back. The record functions ask a Device
 * and set keys on a Value; the read functions take those keys from a Reader into RunningCodeTraces
 * and ProcessCode, checking ranges on the way. The SnapshotDevice methods answer from these
 * structures, held in contents_. Both directions spell the keys out by hand, so a key renamed on
 * one side must be renamed on the other. Optional lists keep "not recorded" apart from "recorded
 * as empty".
 */
#include "platform/snapshot/snapshot_running_code.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_integrity.hpp"
#include "platform/snapshot/snapshot_reader.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"

namespace tarnwick {
namespace {

using snapshot_reading::Reader;

// For keys that an entry cannot do without. The dereference after the check relies on fail not
// returning.
Reader required(const Reader& r, std::string_view key) {
    auto c = r.child(key);
    if (!c) r.fail("must give its " + std::string(key));
    return *c;
}

// A missing key and an empty text look the same to the caller, so this suits fields whose empty
// value means "not given".
std::string text(const Reader& r, std::string_view key) {
    return snapshot_reading::optionalText(r, key).value_or("");
}

// Missing reads as false, which lets the recording side leave out flags that are not set, as
// recordProcessCode does for "runsIt" and "script".
bool flag(const Reader& r, std::string_view key) {
    return r.field<bool>(key, false, [](const Reader& c) { return c.boolean(); });
}

// A socket's number ties it to the processes whose streams it is; the kernel's inode when
// recorded from a live host.
std::uint64_t socketNumber(const Reader& r) {
    const Reader c = required(r, "socket");
    // 0 is refused because it stands for "no socket" in the streams of a process and in a
    // HiddenSocket that was not examined.
    if (c.integer() < 1) c.fail("must be a socket number from 1");
    return c.unsignedInteger();
}

// The range is checked on the 64-bit number, before it is narrowed: 4294967297 would otherwise
// become pid 1 in the cast.
std::int32_t pidOf(const Reader& r) {
    const std::int64_t n = r.integer();
    if (n < 1 || n > std::numeric_limits<std::int32_t>::max())
        r.fail("must be a process id from 1 to 2147483647");
    return static_cast<std::int32_t>(n);
}

// Reads a list entry by entry through the given function. A missing key gives nullopt and an empty
// list an empty vector, and callers that do not need the difference add value_or. T has to be
// named by the caller, while Read is deduced.
template <typename T, typename Read>
std::optional<std::vector<T>> listOf(const Reader& root, std::string_view key, Read read) {
    const auto list = root.child(key);
    if (!list) return std::nullopt;
    std::vector<T> out;
    for (std::size_t i = 0; i < list->array().size(); ++i) {
        const Reader entry = list->at(i);
        out.push_back(read(entry));
    }
    return out;
}

// The counterpart of unsignedInteger on the reading side. Numbers are expected below 2^63, since a
// larger one would be stored as negative and socketNumber would refuse it.
Value number(std::uint64_t n) {
    return Value::integer(static_cast<std::int64_t>(n));
}

}  // namespace

// Looks the pid up in the index that readRunningCodeTraces fills. A process without an entry there
// gets an empty list, the same as one holding no packet socket.
std::vector<std::uint64_t> RunningCodeTraces::socketsOf(std::int32_t pid) const {
    const auto it = packetSocketsByPid.find(pid);
    return it == packetSocketsByPid.end() ? std::vector<std::uint64_t>{} : it->second;
}

// A socket only one of the kernel's accounts shows, or a protocol whose dump was not read.
HiddenSocket hiddenSocket(const Reader& r) {
    r.dictionary();
    const Reader protocol = required(r, "protocol");
    // These names are lower case and tell IPv6 apart, unlike the "TCP" and "UDP" of the
    // connections; the comparison is exact, so one cannot be used for the other.
    const std::string name = protocol.text();
    if (name != "tcp" && name != "tcp6" && name != "udp" && name != "udp6")
        protocol.fail("must be \"tcp\", \"tcp6\", \"udp\" or \"udp6\"");
    // The values are given by position, so they must follow the order of HiddenSocket's members.
    // Port, inode and holders start out empty and are filled in below.
    HiddenSocket s{name, 0, 0, flag(r, "inTables"), {}, text(r, "notExamined")};
    // An entry that says why its protocol was not examined has no socket to name, so its inode
    // stays 0. Any other entry must give one, or the read fails.
    if (s.notExamined.empty()) s.inode = socketNumber(r);
    s.port = static_cast<std::uint16_t>(r.field<std::uint32_t>("port", 0, [](const Reader& c) {
        // Checked before the cast to 16 bits, where 65536 would turn into port 0. A missing port
        // is 0 as well.
        if (c.integer() < 0 || c.integer() > 65535) c.fail("must be a port from 0 to 65535");
        return static_cast<std::uint32_t>(c.integer());
    }));
    if (const auto list = r.child("holders")) {
        for (std::size_t i = 0; i < list->array().size(); ++i)
            s.holders.push_back(pidOf(list->at(i)));
    }
    return s;
}

// Fills each member from its own key, so a snapshot that lacks some of them, such as an older one,
// is still read. An entry that breaks a rule is refused through fail, not skipped.
RunningCodeTraces readRunningCodeTraces(const Reader& root) {
    RunningCodeTraces t;
    t.mounts = listOf<Mount>(root, "mounts", [](const Reader& r) {
        r.dictionary();
        // This "root" is the mount's own key, the part of its file system that it shows, and not
        // the reader named root. Left out, it means the whole file system, "/".
        const auto shown = r.child("root");
        const auto readOnly = r.child("readOnly");
        return Mount{required(r, "mountPoint").text(),
                     text(r, "fileSystem"),
                     text(r, "source"),
                     shown ? shown->text() : "/",
                     text(r, "device"),
                     readOnly && readOnly->boolean()};
    });
    // Does two things in one pass: it returns the socket for the list and enters it under each of
    // its holders in packetSocketsByPid, which is why t is captured by reference. A PacketSocket
    // does not keep its holders, so the index is where they are found afterwards.
    t.packetSockets = listOf<PacketSocket>(root, "packetSockets", [&](const Reader& r) {
        r.dictionary();
        const std::uint64_t socket = socketNumber(r);
        if (const auto list = r.child("holders")) {
            // A pid listed twice among one socket's holders holds it once.
            for (std::size_t i = 0; i < list->array().size(); ++i) {
                auto& held = t.packetSocketsByPid[pidOf(list->at(i))];
                // Looking at the last number is enough, because one socket's holders are handled
                // in a row: for socket 7 with holders 12 and 12, the second 12 finds 7 at the back
                // and adds nothing.
                if (held.empty() || held.back() != socket) held.push_back(socket);
            }
        }
        return PacketSocket{
            socket, r.field<std::uint32_t>("protocol", 0, [](const Reader& c) { return c.word(); }),
            snapshot_reading::int32Field(r, "interface"),
            r.field<std::uint32_t>("user", 0, [](const Reader& c) { return c.word(); })};
    });
    // Here a missing key and an empty list both become an empty vector. That loses nothing, as the
    // recording side writes this key only when there is something to list.
    t.socketsInOneView = listOf<HiddenSocket>(root, "socketsInOneView", hiddenSocket)
                             .value_or(std::vector<HiddenSocket>{});
    t.restlessPrograms =
        listOf<RestlessProgram>(root, "restlessPrograms", [](const Reader& r) {
            r.dictionary();
            RestlessProgram p{required(r, "program").text(), {}, 0};
            if (const auto list = r.child("pids")) {
                for (std::size_t i = 0; i < list->array().size(); ++i)
                    p.pids.push_back(pidOf(list->at(i)));
            }
            // 0 when the entry does not give the time.
            p.seconds = r.field<double>("seconds", 0, [](const Reader& c) { return c.number(); });
            return p;
        }).value_or(std::vector<RestlessProgram>{});
    t.interfaces = listOf<NetworkInterface>(root, "interfaces", [](const Reader& r) {
        r.dictionary();
        return NetworkInterface{required(r, "name").text(),
                                snapshot_reading::int32Field(r, "index"), flag(r, "promiscuous"),
                                flag(r, "enslaved")};
    });
    // Every connection must have a socket number, since it is what ties the connection to the
    // processes that hold the socket; the two addresses may be missing and are then empty.
    t.connections = listOf<ConnectedSocket>(root, "connections", [](const Reader& r) {
        r.dictionary();
        const Reader protocol = required(r, "protocol");
        if (protocol.text() != "TCP" && protocol.text() != "UDP")
            protocol.fail("must be \"TCP\" or \"UDP\"");
        return ConnectedSocket{protocol.text(), text(r, "local"), text(r, "remote"),
                               socketNumber(r)};
    });
    return t;
}

// Sets one key for each answer the device gives. Mounts, packet sockets, interfaces and
// connections are written even when the list is empty, so that a replay can tell "none" from
// "cannot say". The two plain vectors have no such difference and are left out when empty.
void recordRunningCodeTraces(Device& device, const std::vector<std::int32_t>& pids,
                             Value& snapshot) {
    if (const auto mounts = device.mounts()) {
        Value::Array list;
        for (const auto& m : *mounts) {
            list.push_back(Value::dictionary({{"mountPoint", Value::string(m.mountPoint)},
                                              {"fileSystem", Value::string(m.fileSystem)},
                                              {"source", Value::string(m.source)},
                                              {"root", Value::string(m.root)},
                                              {"device", Value::string(m.device)},
                                              {"readOnly", Value::boolean(m.readOnly)}}));
        }
        snapshot.set("mounts", Value::array(std::move(list)));
    }
    if (const auto hidden = device.socketsInOneView(); !hidden.empty()) {
        Value::Array list;
        for (const auto& s : hidden) {
            Value::Array holders;
            for (const std::int32_t pid : s.holders)
                holders.push_back(Value::integer(pid));
            // The reader takes "inTables" as false when it is missing, but it is written either
            // way, because both values say something: which of the two accounts shows the socket.
            list.push_back(Value::dictionary({{"protocol", Value::string(s.protocol)},
                                              {"port", Value::integer(s.port)},
                                              {"socket", number(s.inode)},
                                              {"inTables", Value::boolean(s.inTables)},
                                              {"holders", Value::array(std::move(holders))}}));
        }
        snapshot.set("socketsInOneView", Value::array(std::move(list)));
    }
    if (const auto restless = device.restlessPrograms(); !restless.empty()) {
        Value::Array list;
        for (const auto& p : restless) {
            Value::Array copies;
            for (const std::int32_t pid : p.pids)
                copies.push_back(Value::integer(pid));
            list.push_back(Value::dictionary({{"program", Value::string(p.program)},
                                              {"pids", Value::array(std::move(copies))},
                                              {"seconds", Value::real(p.seconds)}}));
        }
        snapshot.set("restlessPrograms", Value::array(std::move(list)));
    }
    if (const auto sockets = device.packetSockets()) {
        // Built once, so that each process's sockets need a lookup and not a search through the
        // whole list.
        const auto places = placesOfSockets(*sockets);
        // Runs parallel to the sockets: holders[i] collects the pids for (*sockets)[i]. If the
        // second socket has inode 41 and pid 12 holds 41, holders[1] becomes [12].
        std::vector<Value::Array> holders(sockets->size());
        // Holders are found only among the pids handed in; a socket held by some other process is
        // still recorded, with those holders missing.
        for (const std::int32_t pid : pids) {
            for (const std::uint64_t inode : device.socketsOfProcess(pid)) {
                if (const auto it = places.find(inode); it != places.end()) {
                    // One inode may stand at several places in the list, and each of them gets the
                    // pid. Should a process name the same inode twice, its pid is written twice,
                    // and readRunningCodeTraces counts it once.
                    for (const std::size_t i : it->second)
                        holders[i].push_back(Value::integer(pid));
                }
            }
        }
        Value::Array list;
        for (std::size_t i = 0; i < sockets->size(); ++i) {
            const auto& s = (*sockets)[i];
            // This is the last use of holders[i], so the array can be moved out. A socket nobody
            // was found to hold gets an empty "holders" list.
            list.push_back(Value::dictionary({{"socket", number(s.inode)},
                                              {"protocol", Value::integer(s.protocol)},
                                              {"interface", Value::integer(s.interfaceIndex)},
                                              {"user", Value::integer(s.user)},
                                              {"holders", Value::array(std::move(holders[i]))}}));
        }
        snapshot.set("packetSockets", Value::array(std::move(list)));
    }
    if (const auto interfaces = device.networkInterfaces()) {
        Value::Array list;
        for (const auto& i : *interfaces) {
            list.push_back(Value::dictionary({{"name", Value::string(i.name)},
                                              {"index", Value::integer(i.index)},
                                              {"promiscuous", Value::boolean(i.promiscuous)},
                                              {"enslaved", Value::boolean(i.enslaved)}}));
        }
        snapshot.set("interfaces", Value::array(std::move(list)));
    }
    if (const auto connections = device.connectedSockets()) {
        Value::Array list;
        for (const auto& c : *connections) {
            list.push_back(Value::dictionary({{"socket", number(c.inode)},
                                              {"protocol", Value::string(c.protocol)},
                                              {"local", Value::string(c.local)},
                                              {"remote", Value::string(c.remote)}}));
        }
        snapshot.set("connections", Value::array(std::move(list)));
    }
}

// The process's entry is the reader here, not the snapshot's root. mappedCode and streams stay
// nullopt when their keys are missing, while namedPrograms becomes an empty vector.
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
        // The position says which stream is meant, so a shorter or longer list has no clear
        // meaning and is refused. [0, 51, 51] is no socket on input and socket 51 on both output
        // and error.
        if (streams->array().size() != 3)
            streams->fail("must list the sockets of standard input, output and error");
        StreamSockets sockets{};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            const Reader entry = streams->at(i);
            // 0 is allowed here, unlike in socketNumber, so that a stream without a socket keeps
            // its place among the three.
            if (entry.integer() < 0) entry.fail("must be 0 (no socket) or a socket number");
            sockets[i] = entry.unsignedInteger();
        }
        code.streams = sockets;
    }
    return code;
}

// Adds to the entry that recordProcess has begun, and leaves the keys already in it alone. A
// process without named programs gets no such key, which readProcessCode turns back into an empty
// list.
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
            // Written only when true, as flag reads a missing key as false.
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
    // A pid the snapshot does not know is answered with nullopt, just like a known process whose
    // mapped code was not recorded. The caller cannot tell the two apart.
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.code.mappedCode;
}

// Has no way to say "not recorded": an unknown pid, a missing key and an empty list all give an
// empty vector.
std::vector<NamedProgram> SnapshotDevice::namedPrograms(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::vector<NamedProgram>{}
                                           : it->second.code.namedPrograms;
}

// nullopt means that nothing is known about the streams; three zeros mean that they were looked at
// and none is a socket.
std::optional<StreamSockets> SnapshotDevice::streamSockets(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.code.streams;
}

// This and the three methods below hand out a copy of what was read, nullopt where the snapshot
// lacks the key, so a caller may change its list without touching the snapshot.
std::optional<std::vector<Mount>> SnapshotDevice::mounts() {
    return contents_.runningCode.mounts;
}

std::optional<std::vector<PacketSocket>> SnapshotDevice::packetSockets() {
    return contents_.runningCode.packetSockets;
}

std::optional<std::vector<NetworkInterface>> SnapshotDevice::networkInterfaces() {
    return contents_.runningCode.interfaces;
}

std::optional<std::vector<ConnectedSocket>> SnapshotDevice::connectedSockets() {
    return contents_.runningCode.connections;
}

}  // namespace tarnwick
