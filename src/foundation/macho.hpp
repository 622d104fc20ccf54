#pragma once

// Reads Mach-O files as laid out on disk: thin (32- or 64-bit, little-endian) or universal
// (32- or 64-bit fat headers), and finds each slice's embedded code signature through its
// LC_CODE_SIGNATURE load command. Every count, offset and length is checked against the file:
// nothing is read outside it, and a file that lies about its layout is refused with a reason.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {

struct MachOSlice {
    std::int32_t cpuType = 0;
    std::int32_t cpuSubtype = 0;
    // The slice's bytes as the file holds them, signature included.
    std::span<const std::uint8_t> image;
    // The slice's code signature (a SuperBlob), when it has one.
    std::optional<std::span<const std::uint8_t>> signature;
    // Why the slice could not be read; the other fields are then meaningless.
    std::optional<std::string> problem;
};

struct MachOFile {
    std::vector<MachOSlice> slices;
    bool universal = false;
};

// Whether the bytes start like a Mach-O file or a universal one.
bool looksLikeMachO(std::span<const std::uint8_t> bytes);
// The slices of a Mach-O file, or why it is none.
std::optional<MachOFile> readMachO(std::span<const std::uint8_t> bytes, std::string& problem);

// "arm64", "x86_64", "arm", "i386", or the CPU type in hexadecimal.
std::string architectureName(std::int32_t cpuType);

}  // namespace tarnwick
