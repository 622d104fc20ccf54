/*
 * Finds blobs inside a signature copy by slot type and decodes code directories, wrappers and flag
 * words. The finders share slotOffset, which walks the SuperBlob's index; findBlob and findSlot
 * turn its offset into a view, and the decoders take such a view. Views point into the caller's
 * bytes and must not outlive them. Input that does not fit comes back as an empty optional, which
 * later steps pass on.
 */
#include "process/code_signature.hpp"

#include <cstring>
#include <utility>

#include "foundation/format.hpp"

namespace tarnwick {

// The offset is compared with the size first, because the unsigned subtraction would wrap for an
// offset past the end.
std::optional<std::uint32_t> bigEndianWord(BlobView view, std::size_t offset) {
    if (offset > view.size() || view.size() - offset < 4) return std::nullopt;
    // Each byte is widened before its shift, since a plain byte promotes to signed int and could
    // reach the sign bit. The bytes FA DE 0C 02 give 0xFADE0C02.
    return (std::uint32_t{view[offset]} << 24) | (std::uint32_t{view[offset + 1]} << 16) |
           (std::uint32_t{view[offset + 2]} << 8) | std::uint32_t{view[offset + 3]};
}

namespace {

// Where the first index entry of that slot type puts its blob, when the index fits the copy.
std::optional<std::uint32_t> slotOffset(BlobView superBlob, std::uint32_t slot) {
    const std::size_t size = superBlob.size();
    // The 12-byte header must be present before the two unconditional dereferences below.
    if (size < 12) return std::nullopt;
    const std::uint32_t total = *bigEndianWord(superBlob, 4);
    const std::uint32_t count = *bigEndianWord(superBlob, 8);
    if (size < total) return std::nullopt;
    // Dividing the space instead of multiplying the count rules out overflow: 40 bytes leave room
    // for (40 - 12) / 8 = 3 entries, so a count of 4 is refused. This check also makes the
    // dereference in the loop valid.
    if ((size - 12) / 8 < count) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 8 * std::size_t{i};
        // The blob's offset is returned as stated, counted from the SuperBlob's start; callers
        // still have to check it.
        if (*bigEndianWord(superBlob, entry) == slot) return bigEndianWord(superBlob, entry + 4);
    }
    return std::nullopt;
}

}  // namespace

std::optional<BlobView> findBlob(BlobView superBlob, std::uint32_t slot, std::uint32_t magic) {
    const auto offset = slotOffset(superBlob, slot);
    // An empty optional never equals the magic, so an offset outside the copy is refused here too,
    // before subspan needs it in range.
    if (!offset || bigEndianWord(superBlob, *offset) != magic) return std::nullopt;
    return superBlob.subspan(*offset);
}

std::optional<BlobView> findSlot(BlobView superBlob, std::uint32_t slot) {
    const auto offset = slotOffset(superBlob, slot);
    // The addition is done in size_t: where that is 64 bits wide, an offset near the 32-bit
    // maximum cannot wrap back into the copy.
    const auto length = offset ? bigEndianWord(superBlob, *offset + std::size_t{4}) : std::nullopt;
    // Reading the length word proved that the offset lies inside the copy, so the subtraction
    // cannot wrap.
    if (!length || *length < 8 || *length > superBlob.size() - *offset) return std::nullopt;
    return superBlob.subspan(*offset, *length);
}

std::vector<BlobView> codeDirectories(BlobView superBlob) {
    constexpr std::uint32_t kAlternateDirectorySlot = 0x1000;
    std::vector<BlobView> found;
    for (std::uint32_t slot :
         {kCodeDirectorySlot, kAlternateDirectorySlot, kAlternateDirectorySlot + 1,
          kAlternateDirectorySlot + 2, kAlternateDirectorySlot + 3, kAlternateDirectorySlot + 4}) {
        const auto blob = findSlot(superBlob, slot);
        // A slot that is absent or holds another kind of blob is skipped, so a position in the
        // result does not tell the slot number.
        if (blob && bigEndianWord(*blob, 0) == kCodeDirectoryMagic) found.push_back(*blob);
    }
    return found;
}

std::optional<BlobView> findCodeDirectory(BlobView superBlob) {
    return findBlob(superBlob, kCodeDirectorySlot, kCodeDirectoryMagic);
}

std::optional<BlobView> findSignatureWrapper(BlobView superBlob) {
    return findBlob(superBlob, kSignatureSlot, kBlobWrapperMagic);
}

std::optional<CodeDirectoryFields> codeDirectoryFields(BlobView codeDirectory) {
    constexpr std::size_t kFixedHeader = 40;
    constexpr std::uint32_t kCodeLimit64Version = 0x20300;
    // Forty bytes cover every unconditional read below, the last being the byte at 39.
    if (codeDirectory.size() < kFixedHeader) return std::nullopt;
    CodeDirectoryFields fields;
    fields.length = *bigEndianWord(codeDirectory, 4);
    fields.version = *bigEndianWord(codeDirectory, 8);
    fields.flags = *bigEndianWord(codeDirectory, 12);
    fields.hashOffset = *bigEndianWord(codeDirectory, 16);
    fields.specialSlots = *bigEndianWord(codeDirectory, 24);
    fields.codeSlots = *bigEndianWord(codeDirectory, 28);
    fields.codeLimit = *bigEndianWord(codeDirectory, 32);
    fields.hashSize = codeDirectory[36];
    fields.hashType = codeDirectory[37];
    fields.pageShift = codeDirectory[39];
    // The 64-bit limit is read only within the directory's stated length. A view from findBlob
    // runs on to the end of the copy, where bytes of a following blob could otherwise pass for a
    // limit.
    if (fields.version >= kCodeLimit64Version && fields.length <= codeDirectory.size()) {
        const auto high = bigEndianWord(codeDirectory.first(fields.length), 56);
        const auto low = bigEndianWord(codeDirectory.first(fields.length), 60);
        // With both words zero the 32-bit limit stands; high 1 and low 0 give 0x100000000.
        if (high && low && (*high | *low)) fields.codeLimit = (std::uint64_t{*high} << 32) | *low;
    }
    return fields;
}

std::optional<std::string> teamIdentifierOfCodeDirectory(BlobView codeDirectory) {
    const auto version = bigEndianWord(codeDirectory, 8);
    if (!version || *version < kTeamSupportVersion) return std::nullopt;
    const auto offset = bigEndianWord(codeDirectory, 48);
    if (!offset || *offset == 0 || *offset >= codeDirectory.size()) return std::nullopt;
    const auto* start = reinterpret_cast<const char*>(codeDirectory.data() + *offset);
    // The text ends at its first zero byte or, without one, at the end of the view.
    return std::string(start, strnlen(start, codeDirectory.size() - *offset));
}

std::optional<BlobView> signatureWrapperPayload(BlobView wrapper) {
    const auto length = bigEndianWord(wrapper, 4);
    if (!length || *length < 8 || *length > wrapper.size()) return std::nullopt;
    // A length of exactly 8 gives an empty payload, which differs from no payload at all.
    return wrapper.subspan(8, *length - 8);
}

std::vector<std::string> csFlagNames(std::uint32_t flags) {
    static const std::pair<std::uint32_t, const char*> kNames[] = {
        {0x00000001, "CS_VALID"},
        {0x00000002, "CS_ADHOC"},
        {0x00000004, "CS_GET_TASK_ALLOW"},
        {0x00000008, "CS_INSTALLER"},
        {0x00000010, "CS_FORCED_LV"},
        {0x00000020, "CS_INVALID_ALLOWED"},
        {0x00000100, "CS_HARD"},
        {0x00000200, "CS_KILL"},
        {0x00000400, "CS_CHECK_EXPIRATION"},
        {0x00000800, "CS_RESTRICT"},
        {0x00001000, "CS_ENFORCEMENT"},
        {0x00002000, "CS_REQUIRE_LV"},
        {0x00004000, "CS_ENTITLEMENTS_VALIDATED"},
        {0x00008000, "CS_NVRAM_UNRESTRICTED"},
        {0x00010000, "CS_RUNTIME"},
        {0x00020000, "CS_LINKER_SIGNED"},
        {0x00100000, "CS_EXEC_SET_HARD"},
        {0x00200000, "CS_EXEC_SET_KILL"},
        {0x00400000, "CS_EXEC_SET_ENFORCEMENT"},
        {0x00800000, "CS_EXEC_INHERIT_SIP"},
        {0x01000000, "CS_KILLED"},
        {0x02000000, "CS_DYLD_PLATFORM"},
        {0x04000000, "CS_PLATFORM_BINARY"},
        {0x08000000, "CS_PLATFORM_PATH"},
        {0x10000000, "CS_DEBUGGED"},
        {0x20000000, "CS_SIGNED"},
        {0x40000000, "CS_DEV_CODE"},
        {0x80000000, "CS_DATAVAULT_CONTROLLER"},
    };
    std::vector<std::string> names;
    for (const auto& [bit, name] : kNames) {
        if (flags & bit) names.emplace_back(name);
    }
    return names;
}

std::string codeDirectoryFlagsText(std::uint32_t flags) {
    static const std::pair<std::uint32_t, const char*> kNames[] = {
        {0x00000001, "host"},        {0x00000002, "adhoc"},
        {0x00000100, "hard"},        {0x00000200, "kill"},
        {0x00000400, "expires"},     {0x00000800, "restrict"},
        {0x00001000, "enforcement"}, {0x00002000, "library-validation"},
        {0x00010000, "runtime"},     {0x00020000, "linker-signed"},
    };
    std::string names;
    // Bits are cleared from this copy as the table names them, so what remains goes out in
    // hexadecimal: 0x10040 becomes "0x10040 (runtime, 0x40)", and 0 is just "0x0".
    std::uint32_t unnamed = flags;
    const auto append = [&](const std::string& name) {
        names += (names.empty() ? "" : ", ") + name;
    };
    for (const auto& [bit, name] : kNames) {
        if (!(flags & bit)) continue;
        append(name);
        unnamed &= ~bit;
    }
    // Shifting the top bit out of the unsigned word leaves 0, which ends the loop after all 32
    // bits.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (unnamed & bit) append(format("0x%x", bit));
    }
    return format("0x%x", flags) + (names.empty() ? "" : " (" + names + ")");
}

}  // namespace tarnwick
