#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

// One file mapped as code (a library, a plugin, a memory file) with the processes that map it.
struct MappedLibrary {
    Provenance provenance;
    std::vector<std::int32_t> pids;
};

// Every file the running processes map as code beside their programs, once each, in the order
// first seen. The inspector's own process is left out: its libraries are judged by the injected
// library fact.
std::vector<MappedLibrary> mappedLibraries();

// "mapped by pid 812 (/usr/bin/su)", or for many "mapped by 40 processes: pid 1 (...), ...";
// the first few are named and the count says how many there are.
std::string mappersText(const std::vector<std::int32_t>& pids);

// The rule for code mapped from where no installed library lives: a memory file (unless sealed
// against writing), a file deleted while mapped (unless a file stands at its path again: an
// upgrade while the process ran), a file in a temporary, hidden or device folder, or, wherever it
// lies, a file no package installed that a packaged program maps. The line
// names the place; counted says whether it fails the fact or is only mentioned beside a failure.
// Processes of another root file system are their container runtime's concern: none.
struct StrangeMapping {
    std::string line;
    bool counted;
};
std::optional<StrangeMapping> strangeMapping(const MappedLibrary& library);

}  // namespace tarnwick
