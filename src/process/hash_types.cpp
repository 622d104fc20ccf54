/*
 * Holds the fixed table of hash types and looks entries up by number; the lambdas fetch a digest
 * from the library only when called, so the table itself needs no loaded library.
 */
#include "process/hash_types.hpp"

#include <iterator>

namespace tarnwick {
namespace {

const HashType kHashTypes[] = {
    {1, "SHA1", 1, 20, "2b0e03021a", [](const CryptoLibrary& c) { return c.EVP_sha1(); }},
    {2, "SHA256", 3, 32, "608648016503040201",
     [](const CryptoLibrary& c) { return c.EVP_sha256(); }},
    // Truncated in the directory only: the signed set holds the whole SHA-256.
    {3, "Truncated SHA256", 2, 20, "608648016503040201",
     [](const CryptoLibrary& c) { return c.EVP_sha256(); }},
    {4, "SHA384", 4, 48, "608648016503040202",
     [](const CryptoLibrary& c) { return c.EVP_sha384(); }},
};

}  // namespace

// The pointer leads into the static table, so callers may keep it and must not free it.
const HashType* hashTypeOf(std::uint8_t number) {
    for (const HashType& type : kHashTypes) {
        if (type.number == number) return &type;
    }
    return nullptr;
}

std::string hashTypeName(std::uint8_t number) {
    const HashType* type = hashTypeOf(number);
    return type ? type->name : "Unknown";
}

}  // namespace tarnwick
