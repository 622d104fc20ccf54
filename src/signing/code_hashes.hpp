#pragma once

// Checks that a slice's bytes are still the ones its code directories describe: each code page
// against its code slot, and the special slots a bare binary can check (requirements,
// entitlements, DER entitlements, launch and library constraints) against the blobs the
// signature holds. Work is one digest per page per directory, bounded by the slice's bytes; the
// pages are read in pieces of a fixed size, so memory does not grow with the file.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/crypto_library.hpp"
#include "process/code_signature.hpp"

namespace tarnwick {

// Fills `into` with the slice's bytes from `offset` on (which lie inside the slice); false when
// they cannot be read.
using SliceReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

// The problems found with one code directory, in plain words, first one first; empty when every
// hash it holds matches. The slice, `sliceSize` bytes read through `read`, is the image as the
// file holds it, signature included.
std::vector<std::string> codeHashProblems(const SliceReader& read, std::uint64_t sliceSize,
                                          BlobView superBlob, BlobView codeDirectory,
                                          const CryptoLibrary& crypto);

// The hash a code directory keeps in a special slot (1 the information property list, 3 the
// resource seal of a bundle), and the digest that makes it; none when the directory cannot be
// read or holds fewer special slots.
struct SpecialSlotHash {
    BlobView expected;
    const EVP_MD* digest = nullptr;
    // An all-zero slot: the signer had nothing to seal there.
    bool empty = false;
};
std::optional<SpecialSlotHash> specialSlotHash(BlobView codeDirectory, std::uint32_t slot,
                                               const CryptoLibrary& crypto);

// A slice's bytes, to be read in pieces.
struct SliceContents {
    SliceReader read;
    std::uint64_t size = 0;
};

}  // namespace tarnwick
