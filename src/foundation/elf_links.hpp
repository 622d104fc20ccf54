#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What a 64-bit ELF file tells the dynamic loader about its links: the name other files link it
// by (DT_SONAME), the libraries it needs (DT_NEEDED) and the loader it asks for (PT_INTERP). The
// loader maps these and nothing else at start; whatever else a program holds at start was put
// there by a preload list.
struct ElfLinks {
    std::string soname;
    std::vector<std::string> needed;
    std::string interpreter;
};

// Reads size bytes at offset into the buffer; false when the file is shorter.
using ReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// Nothing when the file is not a 64-bit little-endian ELF file or its tables lie outside it.
// Every table is bounded: a hostile file costs a few reads, never its whole size.
std::optional<ElfLinks> readElfLinks(const ReadAt& readAt);

}  // namespace tarnwick
