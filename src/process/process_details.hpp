#pragma once

#include <string>
#include <vector>

#include "foundation/value.hpp"
#include "process/process_table.hpp"

namespace tarnwick {

// The labelled code-signing details of a listed process, as the viewer shows them.
struct ProcessDetails {
    std::vector<std::string> keys;
    Value::Array items;
    std::string title;
};

// "Ident", "Process Type" (asked now), "Team" (only when there is one), "CD SHA1 Hash",
// "CD Hash Type", "Signed by", "CS Blob Flags", "CS Process Flags", "Entitlements". Without a
// hash the hash shows "none"; without a CodeDirectory the hash type shows "none" and the blob
// flags an empty list. On a host that answers by provenance, "Signed by" names the package
// the program came from and whether it still matches (asked now, on selection), and
// "Libraries" lists the code it maps beside its program, each with the same provenance.
ProcessDetails detailsOfRecord(const ProcessRecord& record);

}  // namespace tarnwick
