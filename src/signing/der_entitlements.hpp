#pragma once

// Reads the DER form in which signatures carry entitlements and launch and library constraints:
// [APPLICATION 16] { INTEGER version, [CONTEXT 16] dictionary }, or the version and the dictionary
// without that wrapper, where a dictionary holds
// SEQUENCE { UTF8String key, value } pairs and a value is a BOOLEAN, an INTEGER, a UTF8String, a
// SEQUENCE (a list) or another dictionary. Every length is checked against the bytes, nesting is
// bounded, and anything else is refused with a reason.

#include <optional>
#include <string>
#include <vector>

#include "foundation/value.hpp"
#include "process/code_signature.hpp"

namespace tarnwick {

// The DER body (after a blob's 8-byte header) as a dictionary, or none with the reason.
std::optional<Value> derDictionary(BlobView der, std::string& problem);

// Where a signature's two forms of its entitlements disagree (both dictionaries), one line per
// key: "KEY: only in the property list", "KEY: only in the DER form" or "KEY: differs". The
// kernel of newer systems reads the DER form while people and older tools read the list.
std::vector<std::string> entitlementDifferences(const Value& xml, const Value& der);

}  // namespace tarnwick
