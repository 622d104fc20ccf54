/*
 * Carries the boot settings, trusted certificates, loader folders and raw sockets of a host in
 * both directions between snapshot values and typed lists. Reading turns the keys under the root
 * into optional lists and fails on an entry that gives neither a result nor a reason for lacking
 * one. Recording asks a device for the same four traces and writes a key only for those it
 * answers, so an absent trace stays absent and an empty one stays an empty list. Holders of raw
 * sockets travel beside the sockets by position, and both directions keep the two in step.
 */
#include "platform/snapshot/snapshot_configuration_traces.hpp"

#include <algorithm>

#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick {
namespace {

using snapshot_reading::Reader;

// Fails at the reader that lacks the key, since there is no child to name. The dereference after
// it relies on fail() not returning.
Reader required(const Reader& r, std::string_view key) {
    auto c = r.child(key);
    if (!c) r.fail("must give its " + std::string(key));
    return *c;
}

// A missing key and an empty text both come out as "", so callers need only test empty().
std::string optional(const Reader& r, std::string_view key) {
    return snapshot_reading::optionalText(r, key).value_or("");
}

}  // namespace

ConfigurationTraces readConfigurationTraces(const Reader& root) {
    ConfigurationTraces t;
    if (const auto list = root.child("bootSettings")) {
        // Set before the loop, so that a key with an empty list reads as a trace with no entries
        // and not as an absent one.
        t.bootSettings.emplace();
        for (std::size_t i = 0; i < list->array().size(); ++i) {
            const Reader r = list->at(i);
            // Called for its check alone; the result is dropped.
            r.dictionary();
            // The braces fill the fields by position and are evaluated left to right, so a missing
            // file is reported before anything about the line.
            BootSetting s{required(r, "file").text(), snapshot_reading::int32Field(r, "line"),
                          optional(r, "name"), optional(r, "value"), optional(r, "notExamined")};
            // An entry needs a name or a reason. The value is not part of the test: a setting with
            // a name and no value is accepted.
            if (s.name.empty() && s.notExamined.empty())
                r.fail("must give its name or notExamined");
            t.bootSettings->push_back(std::move(s));
        }
    }
    if (const auto list = root.child("trustedCertificates")) {
        t.trustedCertificates.emplace();
        for (std::size_t i = 0; i < list->array().size(); ++i) {
            const Reader r = list->at(i);
            r.dictionary();
            TrustedCertificate c{required(r, "path").text(), optional(r, "target"),
                                 optional(r, "notExamined")};
            // The path alone is not enough: without a target the entry must say why it was not
            // examined.
            if (c.target.empty() && c.notExamined.empty())
                r.fail("must give its target or notExamined");
            t.trustedCertificates->push_back(std::move(c));
        }
    }
    if (const auto list = root.child("loaderFolders")) {
        t.loaderFolders.emplace();
        for (std::size_t i = 0; i < list->array().size(); ++i) {
            const Reader r = list->at(i);
            r.dictionary();
            LoaderFolder f{required(r, "file").text(), snapshot_reading::int32Field(r, "line"),
                           optional(r, "folder"), optional(r, "notExamined")};
            if (f.folder.empty() && f.notExamined.empty())
                r.fail("must give its folder or notExamined");
            t.loaderFolders->push_back(std::move(f));
        }
    }
    if (const auto list = root.child("rawSockets")) {
        t.rawSockets.emplace();
        for (std::size_t i = 0; i < list->array().size(); ++i) {
            const Reader r = list->at(i);
            r.dictionary();
            // Kept as a reader, so that a wrong family fails at that key and not at the whole
            // entry.
            const Reader family = required(r, "family");
            if (family.text() != "IPv4" && family.text() != "IPv6")
                family.fail("must be \"IPv4\" or \"IPv6\"");
            t.rawSockets->push_back(
                {family.text(), required(r, "protocol").word(), optional(r, "address"),
                 r.field<std::uint32_t>("user", 0, [](const Reader& u) { return u.word(); }),
                 required(r, "socket").unsignedInteger()});
            // Declared afresh for each socket and stored even when the entry names no holders;
            // skipping one would shift the holders of all later sockets.
            std::vector<std::int32_t> holders;
            if (const auto held = r.child("holders")) {
                for (std::size_t h = 0; h < held->array().size(); ++h)
                    holders.push_back(static_cast<std::int32_t>(held->at(h).word()));
            }
            t.rawSocketHolders.push_back(std::move(holders));
        }
    }
    return t;
}

// Scans the holders by position and takes the number of the socket at the same index. With sockets
// 100 and 200 held by {7} and {7, 9}, process 7 gets both and process 9 gets 200. The list of
// sockets can be dereferenced because holders are only added along with a socket; code that fills
// these fields by hand must keep that.
std::vector<std::uint64_t> ConfigurationTraces::socketsOf(std::int32_t pid) const {
    std::vector<std::uint64_t> held;
    for (std::size_t i = 0; i < rawSocketHolders.size(); ++i) {
        const auto& holders = rawSocketHolders[i];
        if (std::find(holders.begin(), holders.end(), pid) != holders.end())
            held.push_back((*rawSockets)[i].inode);
    }
    return held;
}

void recordConfigurationTraces(Device& device, const std::vector<std::int32_t>& pids,
                               Value& snapshot) {
    // Without an answer no key is written, so the reason for the missing trace is not kept.
    if (const auto settings = device.bootSettings()) {
        Value::Array list;
        for (const auto& s : *settings) {
            Value entry = Value::dictionary({{"file", Value::string(s.file)}});
            // A reason takes the place of the findings: when it is set, the line, name and value
            // are left out.
            if (!s.notExamined.empty()) {
                entry.set("notExamined", Value::string(s.notExamined));
            } else {
                entry.set("line", Value::integer(s.line));
                entry.set("name", Value::string(s.name));
                entry.set("value", Value::string(s.value));
            }
            list.push_back(std::move(entry));
        }
        snapshot.set("bootSettings", Value::array(std::move(list)));
    }
    if (const auto certificates = device.trustedCertificates()) {
        Value::Array list;
        // Starts from a copy of what the snapshot already holds, so that packages recorded earlier
        // survive when the dictionary is stored again below.
        Value packages =
            snapshot.find("packages") ? *snapshot.find("packages") : Value::dictionary();
        for (const auto& c : *certificates) {
            Value entry = Value::dictionary({{"path", Value::string(c.path)}});
            if (!c.notExamined.empty()) {
                entry.set("notExamined", Value::string(c.notExamined));
            } else {
                entry.set("target", Value::string(c.target));
                // Keyed by the target and not by the listed path, so a lookup must use the target.
                // A file without a package gets no entry.
                if (const auto package = device.packageOfFile(c.target))
                    packages.set(c.target, Value::string(*package));
            }
            list.push_back(std::move(entry));
        }
        snapshot.set("trustedCertificates", Value::array(std::move(list)));
        // Stored even when no package was found, so an answered trace leaves at least an empty
        // dictionary.
        snapshot.set("packages", std::move(packages));
    }
    if (const auto folders = device.loaderFolders()) {
        Value::Array list;
        // Read again from the snapshot, because the certificates above may just have added to it.
        Value packages =
            snapshot.find("packages") ? *snapshot.find("packages") : Value::dictionary();
        for (const auto& f : *folders) {
            Value entry = Value::dictionary({{"file", Value::string(f.file)}});
            if (!f.notExamined.empty()) {
                entry.set("notExamined", Value::string(f.notExamined));
            } else {
                entry.set("line", Value::integer(f.line));
                entry.set("folder", Value::string(f.folder));
            }
            // The file is asked about even when its folder was not examined; an empty folder is
            // skipped.
            for (const std::string& path : {f.file, f.folder}) {
                if (path.empty()) continue;
                if (const auto package = device.packageOfFile(path))
                    packages.set(path, Value::string(*package));
            }
            list.push_back(std::move(entry));
        }
        snapshot.set("loaderFolders", Value::array(std::move(list)));
        snapshot.set("packages", std::move(packages));
    }
    if (const auto sockets = device.rawSockets()) {
        // One list for each socket, at the socket's own index.
        std::vector<Value::Array> holders(sockets->size());
        // Without sockets there is nothing to match, which spares a query for each process.
        if (!sockets->empty()) {
            for (const std::int32_t pid : pids) {
                for (const std::uint64_t inode : device.socketsOfProcess(pid)) {
                    for (std::size_t i = 0; i < sockets->size(); ++i) {
                        // The scan goes on after a match, and numbers that are no raw socket match
                        // nothing: if process 7 holds 200 and 300 and the list has 100 and 200,
                        // only the second socket gains 7.
                        if ((*sockets)[i].inode == inode) holders[i].push_back(Value::integer(pid));
                    }
                }
            }
        }
        Value::Array list;
        for (std::size_t i = 0; i < sockets->size(); ++i) {
            const auto& s = (*sockets)[i];
            // The holders are moved out, which is fine as each index is visited once. A socket
            // held by none of the given processes still gets an empty list.
            list.push_back(
                Value::dictionary({{"family", Value::string(s.family)},
                                   {"protocol", Value::integer(s.protocol)},
                                   {"address", Value::string(s.address)},
                                   {"user", Value::integer(s.user)},
                                   {"socket", Value::integer(static_cast<std::int64_t>(s.inode))},
                                   {"holders", Value::array(std::move(holders[i]))}}));
        }
        snapshot.set("rawSockets", Value::array(std::move(list)));
    }
}

Answer<std::vector<BootSetting>> SnapshotDevice::bootSettings() {
    return recorded(contents_.configuration.bootSettings, "bootSettings");
}

Answer<std::vector<TrustedCertificate>> SnapshotDevice::trustedCertificates() {
    return recorded(contents_.configuration.trustedCertificates, "trustedCertificates");
}

Answer<std::vector<LoaderFolder>> SnapshotDevice::loaderFolders() {
    return recorded(contents_.configuration.loaderFolders, "loaderFolders");
}

Answer<std::vector<RawSocket>> SnapshotDevice::rawSockets() {
    return recorded(contents_.configuration.rawSockets, "rawSockets");
}

}  // namespace tarnwick
