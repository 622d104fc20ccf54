/*
 * Builds the table of processes and answers lookups in it. A rebuild takes pids and identities
 * from the probe, asks the signing queries about each pid and stores the answers, with equal
 * signatures shared between records. Later lookups, including the parsing of entitlements, read
 * these stored answers until the next rebuild.
 */
#include "process/process_table.hpp"

#include <string_view>
#include <unordered_map>

#include "foundation/process_wide.hpp"
#include "foundation/property_list.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {

ProcessTable& ProcessTable::shared() {
    return processWide<ProcessTable>();
}

std::string nameOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// One copy of each distinct signature for the whole table: many processes of one program carry
// the same one.
class SignatureCopies {
  public:
    std::shared_ptr<const Bytes> held(std::optional<Bytes> blob) {
        if (!blob) return nullptr;
        const std::string_view bytes(reinterpret_cast<const char*>(blob->data()), blob->size());
        if (const auto it = copies_.find(bytes); it != copies_.end()) return it->second;
        auto copy = std::make_shared<const Bytes>(std::move(*blob));
        // The key must view the stored copy, not the argument, whose bytes are gone after the
        // call. The map holds the copy, so the key stays valid as long as its entry.
        copies_.emplace(std::string_view(reinterpret_cast<const char*>(copy->data()), copy->size()),
                        copy);
        return copy;
    }

  private:
    std::unordered_map<std::string_view, std::shared_ptr<const Bytes>> copies_;
};

}  // namespace

void ProcessTable::rebuild() {
    records.clear();
    count = 0;
    // It lives only for this rebuild; afterwards the records alone keep the shared copies alive.
    SignatureCopies signatures;
    for (auto& [pid, identity] : probeProcesses()) {
        // Grown in steps of 256 records before a slot is written, so it is rarely reallocated.
        if (count + 5 >= capacity) {
            capacity += 256;
            records.reserve(static_cast<std::size_t>(capacity));
        }
        ProcessRecord record;
        record.pid = pid;
        auto path = executablePathOfPid(pid);
        // The kernel's path is preferred, then the map's, then the identity itself, so the
        // identity may be moved away only after the path is set.
        if (!path) path = pathForIdentity(identity);
        record.path = path ? *path : identity;
        record.identity = std::move(identity);
        record.name = nameOfPath(record.path);
        record.csStatus = csStatusOfPid(pid);
        record.blob = signatures.held(csBlobOfPid(pid));
        // A failed query and an empty text are stored alike, and entitlementsOfPid treats both as
        // none.
        record.entitlementsText = csEntitlementsTextOfPid(pid).value_or("");
        record.cdHash = csCdHashOfPid(pid);
        records.push_back(std::move(record));
        ++count;
    }
}

// The pointer leads into records, so a rebuild makes it invalid.
const ProcessRecord* ProcessTable::recordForPid(std::int32_t pid) const {
    for (const auto& record : records) {
        if (record.pid == pid) return &record;
    }
    return nullptr;
}

std::optional<Value> entitlementsOfPid(std::int32_t pid) {
    const ProcessRecord* record = ProcessTable::shared().recordForPid(pid);
    if (!record || record->entitlementsText.empty()) return std::nullopt;
    try {
        Value parsed = parseEmbeddedPropertyList(record->entitlementsText);
        if (!parsed.asDictionary()) return std::nullopt;
        return parsed;
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

}  // namespace tarnwick
