#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/crypto_library.hpp"

namespace tarnwick {

// A code directory's hash type: the one table every reader of signatures consults.
struct HashType {
    std::uint8_t number;
    const char* name;    // as the detail lists show it
    int rank;            // the kernel's preference among a signature's directories: higher wins
    std::size_t length;  // the bytes of each hash a directory keeps
    // The digest algorithm's object identifier, as the hex of its DER contents: how a CMS
    // signature's signed set of directory hashes names it.
    const char* algorithmOid;
    const EVP_MD* (*digest)(const CryptoLibrary& crypto);
};

// The hash type of that number, or null for a number the table does not know.
const HashType* hashTypeOf(std::uint8_t number);

// Its name, or "Unknown".
std::string hashTypeName(std::uint8_t number);

}  // namespace tarnwick
