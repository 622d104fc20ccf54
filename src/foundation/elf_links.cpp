/*
 * Collects a file's loader links by reading its ELF header, its program headers and then the
 * interpreter and dynamic segments through the caller's ReadAt. Dynamic entries give names as
 * offsets into a string table, and that table by its loaded address, so one pass locates the table
 * and a second resolves the names. A failed read gives up the whole result.
 */
#include "foundation/elf_links.hpp"

#include <elf.h>

#include <cstring>
#include <string_view>

namespace tarnwick {
namespace {

// Bounds no loader's own files come near: they keep a hostile file's tables small.
constexpr std::uint16_t kMostProgramHeaders = 128;
// At 16 bytes an entry, this caps the dynamic table at 64 KiB.
constexpr std::uint64_t kMostDynamicEntries = 4096;
constexpr std::uint64_t kMostStringTable = 1u << 20;
constexpr std::uint64_t kMostInterpreter = 4096;

// The file offset of a loaded address, through the segment that maps it.
std::optional<std::uint64_t> fileOffsetOf(const std::vector<Elf64_Phdr>& headers,
                                          std::uint64_t address) {
    for (const auto& header : headers) {
        // Comparing the difference with p_filesz avoids a sum that could overflow. With p_vaddr
        // 0x1000 and p_offset 0x200, address 0x1040 gives 0x240.
        if (header.p_type == PT_LOAD && address >= header.p_vaddr &&
            address - header.p_vaddr < header.p_filesz)
            return address - header.p_vaddr + header.p_offset;
    }
    return std::nullopt;
}

std::optional<std::string> stringAt(const std::string& table, std::uint64_t offset) {
    // Offsets come from the file, so both the start and the terminating null must lie inside the
    // table: in "\0libc\0", offset 1 gives "libc" and offset 6 gives nothing.
    if (offset >= table.size()) return std::nullopt;
    const std::size_t end = table.find('\0', offset);
    if (end == std::string::npos) return std::nullopt;
    return table.substr(offset, end - offset);
}

}  // namespace

std::optional<ElfLinks> readElfLinks(const ReadAt& readAt) {
    Elf64_Ehdr file{};
    if (!readAt(0, &file, sizeof file) || std::memcmp(file.e_ident, ELFMAG, SELFMAG) != 0 ||
        file.e_ident[EI_CLASS] != ELFCLASS64 || file.e_ident[EI_DATA] != ELFDATA2LSB ||
        file.e_phentsize != sizeof(Elf64_Phdr) || file.e_phnum > kMostProgramHeaders)
        return std::nullopt;
    std::vector<Elf64_Phdr> headers(file.e_phnum);
    if (!headers.empty() &&
        !readAt(file.e_phoff, headers.data(), headers.size() * sizeof(Elf64_Phdr)))
        return std::nullopt;
    ElfLinks links;
    std::vector<Elf64_Dyn> dynamic;
    for (const auto& header : headers) {
        // An interpreter path outside these sizes is skipped, leaving the field empty, and does
        // not fail the file.
        if (header.p_type == PT_INTERP && header.p_filesz > 1 &&
            header.p_filesz <= kMostInterpreter) {
            std::string path(header.p_filesz, '\0');
            if (!readAt(header.p_offset, path.data(), path.size())) return std::nullopt;
            links.interpreter = path.substr(0, path.find('\0'));
        } else if (header.p_type == PT_DYNAMIC) {
            const std::uint64_t count = header.p_filesz / sizeof(Elf64_Dyn);
            if (count > kMostDynamicEntries) return std::nullopt;
            dynamic.resize(count);
            if (count > 0 && !readAt(header.p_offset, dynamic.data(), count * sizeof(Elf64_Dyn)))
                return std::nullopt;
        }
    }
    std::uint64_t tableAddress = 0, tableSize = 0;
    for (const auto& entry : dynamic) {
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_STRTAB) tableAddress = entry.d_un.d_ptr;
        if (entry.d_tag == DT_STRSZ) tableSize = entry.d_un.d_val;
    }
    // A file without dynamic entries has no string table to find, so this return must come before
    // the lookup.
    if (dynamic.empty()) return links;
    const auto tableOffset = fileOffsetOf(headers, tableAddress);
    if (!tableOffset || tableSize == 0 || tableSize > kMostStringTable) return std::nullopt;
    std::string table(tableSize, '\0');
    if (!readAt(*tableOffset, table.data(), table.size())) return std::nullopt;
    for (const auto& entry : dynamic) {
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag != DT_NEEDED && entry.d_tag != DT_SONAME) continue;
        auto name = stringAt(table, entry.d_un.d_val);
        // One unreadable name rejects the file, so callers do not get a partial list.
        if (!name) return std::nullopt;
        if (entry.d_tag == DT_SONAME)
            links.soname = std::move(*name);
        else
            links.needed.push_back(std::move(*name));
    }
    return links;
}

}  // namespace tarnwick
