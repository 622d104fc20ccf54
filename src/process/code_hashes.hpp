#pragma once

// Checks that a slice's bytes are still the ones its code directories describe: each code page
// against its code slot, and the special slots a bare binary can check (requirements,
// entitlements, DER entitlements, launch and library constraints) against the blobs the
// signature holds. Work is one digest per page per directory, bounded by the slice's bytes.

#include <string>
#include <vector>

#include "process/code_signature.hpp"
#include "process/crypto_library.hpp"

namespace tarnwick {

// The problems found with one code directory, in plain words, first one first; empty when every
// hash it holds matches. `slice` is the whole slice as the file holds it, signature included.
std::vector<std::string> codeHashProblems(BlobView slice, BlobView superBlob,
                                          BlobView codeDirectory, const CryptoLibrary& crypto);

}  // namespace tarnwick
