#pragma once

#include <optional>
#include <span>
#include <string>

#include "foundation/value.hpp"
#include "process/code_signature.hpp"
#include "signing/code_hashes.hpp"

namespace tarnwick {

// The code-directory hash as the kernel reports it for a program: of the CodeDirectory it
// prefers (the strongest hash type among the primary and the alternates), hashed with that
// directory's own hash type, cut to 20 bytes.
struct CodeDirectoryChoice {
    BlobView directory;
    std::uint8_t hashType = 0;
    std::string hash;  // upper-case hexadecimal, 20 bytes
};
std::optional<CodeDirectoryChoice> preferredCodeDirectory(BlobView superBlob);

// A binary's signature as the process detail list shows it ("Ident" is the CodeDirectory's
// identifier, "Process Type" the slice's), plus the raw blob flags, every CodeDirectory with its
// hash, and the signer chain's subjects in order. Given the slice's contents, every directory's
// hashes are checked against them too: "Code Hashes" reads "valid" or the first problem, and
// each directory lists all of its own.
Value fileSignatureDetails(BlobView superBlob, std::int32_t cpuType,
                           const std::optional<SliceContents>& slice = std::nullopt);

}  // namespace tarnwick
