#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/macho.hpp"
#include "foundation/value.hpp"
#include "process/code_signature.hpp"

namespace tarnwick {

// What codesign says about one slice of one file: its signature's details, or why it has none.
struct SignatureReport {
    std::string file;
    std::string architecture;
    std::optional<Value> details;
    std::string problem;

    // "FILE (ARCH)", or the file alone when no slice was read.
    std::string title() const;
    // Whether the slice was read and its signature verifies.
    bool verified() const;
};

// Appends a report for every slice of the Mach-O file the source holds, its hashes checked
// against its bytes. A file the user did not name (one a folder walk came across) is skipped
// quietly when it is no Mach-O binary.
// `moreProblems`, when given, names what else is wrong with each slice's signature (a bundle
// checks the files its signature binds).
using SliceProblems = std::function<std::vector<std::string>(BlobView superBlob)>;
void reportMachO(MachOSource& source, const std::string& name, bool named,
                 std::vector<SignatureReport>& reports, const SliceProblems& moreProblems = {});

// Adds problems found beyond the slice's own signature (a bundle's seal, its nested code): they
// join the list of problems, and the first of them is the verdict of a signature that held.
void addProblems(Value& details, const std::vector<std::string>& problems);

}  // namespace tarnwick
