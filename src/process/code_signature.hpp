#pragma once

// Readers of the platform's code-signing structures inside a signature copy. All multi-byte
// fields are big-endian. No read leaves the copy: every offset, count and length is checked
// against it, and a lookup that would leave it finds nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {

using BlobView = std::span<const std::uint8_t>;

inline constexpr std::uint32_t kCodeDirectorySlot = 0;
inline constexpr std::uint32_t kSignatureSlot = 0x00010000;
inline constexpr std::uint32_t kCodeDirectoryMagic = 0xFADE0C02;
inline constexpr std::uint32_t kBlobWrapperMagic = 0xFADE0B01;
inline constexpr std::uint32_t kTeamSupportVersion = 0x20200;

// The big-endian 32-bit word at an offset, or nothing when it does not lie inside the view.
std::optional<std::uint32_t> bigEndianWord(BlobView view, std::size_t offset);

// The first index entry of that slot type; its blob when it starts with the magic. The view
// runs from the blob's start to the end of the copy.
std::optional<BlobView> findBlob(BlobView superBlob, std::uint32_t slot, std::uint32_t magic);
// The blob of that slot type whatever its magic, exactly as long as its length field says; none
// when that length is below 8 or runs past the copy.
std::optional<BlobView> findSlot(BlobView superBlob, std::uint32_t slot);
std::optional<BlobView> findCodeDirectory(BlobView superBlob);
// The primary code directory and the alternates, in slot order, each exactly as long as its
// length field says.
std::vector<BlobView> codeDirectories(BlobView superBlob);
std::optional<BlobView> findSignatureWrapper(BlobView superBlob);

// A code directory's fixed header, the one reading of it that every reader of signatures uses.
// Offsets and counts are as the file states them: a reader checks them against the copy.
struct CodeDirectoryFields {
    std::uint32_t length = 0;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::uint32_t hashOffset = 0;
    std::uint32_t specialSlots = 0;
    std::uint32_t codeSlots = 0;
    // From version 0x20300 on, a nonzero 64-bit limit replaces the 32-bit one.
    std::uint64_t codeLimit = 0;
    std::uint8_t hashSize = 0;
    std::uint8_t hashType = 0;
    std::uint8_t pageShift = 0;
};
// The header, or nothing when the directory is too short to hold its fixed fields.
std::optional<CodeDirectoryFields> codeDirectoryFields(BlobView codeDirectory);
// From version 0x20200 on, the text at the team offset; none below, with an offset of 0 (no
// team recorded) or one outside the copy.
std::optional<std::string> teamIdentifierOfCodeDirectory(BlobView codeDirectory);
// The wrapper's payload (the CMS signature): its length field counts the 8-byte header; none
// when that length is below 8 or runs past the copy.
std::optional<BlobView> signatureWrapperPayload(BlobView wrapper);

// One name per set bit of the code-signing flags, in the table's order; other bits are ignored.
std::vector<std::string> csFlagNames(std::uint32_t flags);

// A code directory's own flags as the signing tools name them, with their raw value and any
// bit no name covers in hexadecimal: "0x20002 (adhoc, linker-signed)".
std::string codeDirectoryFlagsText(std::uint32_t flags);

inline constexpr std::uint32_t CS_VALID = 0x00000001;
inline constexpr std::uint32_t CS_ADHOC = 0x00000002;
inline constexpr std::uint32_t CS_GET_TASK_ALLOW = 0x00000004;
inline constexpr std::uint32_t CS_INSTALLER = 0x00000008;
inline constexpr std::uint32_t CS_HARD = 0x00000100;
inline constexpr std::uint32_t CS_KILL = 0x00000200;
inline constexpr std::uint32_t CS_PLATFORM_BINARY = 0x04000000;
// A code directory's own flag: the linker signed the code ad hoc as it wrote it.
inline constexpr std::uint32_t kLinkerSignedFlag = 0x00020000;
// Set by the kernel once a debugger has touched the process; outside the name table.
inline constexpr std::uint32_t CS_DEBUGGED = 0x10000000;

}  // namespace tarnwick
