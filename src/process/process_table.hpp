#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"

namespace tarnwick {

// One listed process. The signature copy holds the SuperBlob as the kernel wrote it (its own
// length), and processes with the same signature share one copy, so a table of many processes
// costs memory in proportion to their distinct signatures.
struct ProcessRecord {
    std::int32_t pid = 0;
    std::string name;
    std::string identity;
    std::string path;
    std::uint32_t csStatus = 0;
    std::shared_ptr<const Bytes> blob;
    std::string entitlementsText;
    std::optional<CdHash> cdHash;
};

// The one process table of the program, shared by every process screen.
struct ProcessTable {
    std::vector<ProcessRecord> records;
    std::int32_t count = 0;
    std::int32_t capacity = 0;

    static ProcessTable& shared();
    // Releases every record and probes the processes anew, in ascending pid order.
    void rebuild();
    const ProcessRecord* recordForPid(std::int32_t pid) const;
};

// The part of a path after its last "/", or the whole path without one.
std::string nameOfPath(const std::string& path);

// The entitlements of a listed process as a dictionary, or none (not listed, none, unparsable).
std::optional<Value> entitlementsOfPid(std::int32_t pid);

}  // namespace tarnwick
