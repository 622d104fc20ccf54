/*
 * Recomputes the hashes a code directory records and describes each mismatch. Both public
 * functions pass through layoutOf first, and their slot arithmetic relies on the bounds it has
 * checked. Page hashes run upwards from the hash offset, while special slots run downwards from
 * it, slot 1 lying just below. codeHashProblems checks the pages and then the blobs in the super
 * blob; specialSlotHash hands out a single expected hash for content the caller holds.
 */
#include "signing/code_hashes.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/format.hpp"
#include "process/hash_types.hpp"
#include "signing/verification_budget.hpp"

namespace tarnwick {
namespace {

// Pages beyond 2^30 bytes are no page a signing tool writes, and would make one digest the
// whole file; a page size of 0 means the code is one page.
constexpr std::uint8_t kLargestPageShift = 30;
constexpr const char* kSliceUnreadable = "the file changed while it was read";
// A patched binary can differ on every page; the first few name where, the rest are counted.
constexpr std::uint32_t kPagesNamed = 8;

// The special slots a bare binary can check, by slot number, and what each holds.
struct SpecialSlot {
    std::uint32_t slot;
    const char* what;
};
// Slots 1 and 3 are left out because they bind the property list and the resource seal, separate
// files that the bundle verification hashes itself.
constexpr SpecialSlot kCheckableSlots[] = {
    {2, "requirements"},
    {5, "entitlements"},
    {7, "DER entitlements"},
    {8, "launch constraints"},
    {9, "parent launch constraints"},
    {10, "responsible launch constraints"},
    {11, "library constraints"},
};

// The header as read, with the hash type it names.
struct Layout : CodeDirectoryFields {
    // Never null in a layout that layoutOf returns.
    const HashType* type = nullptr;
};

// The directory's layout, or why it cannot be checked.
std::optional<Layout> layoutOf(BlobView directory, std::size_t sliceSize, std::string& problem) {
    const auto header = codeDirectoryFields(directory);
    if (!header || header->length > directory.size()) {
        problem = "the code directory is cut short";
        return std::nullopt;
    }
    // The slots are bounded by the length the header declares, which may be less than the bytes at
    // hand.
    const std::size_t length = header->length;
    const Layout layout{*header, hashTypeOf(header->hashType)};
    if (!layout.type) {
        problem = format("hash type %u is unknown", header->hashType);
    } else if (layout.hashSize == 0 || layout.hashSize > layout.type->length) {
        problem = format("hash size %u does not fit %s", layout.hashSize, layout.type->name);
    } else if (layout.pageShift > kLargestPageShift) {
        problem = format("page size 2^%u is too large", layout.pageShift);
    } else if (layout.codeLimit > sliceSize) {
        problem = "the code limit lies beyond the file";
    } else if (std::uint64_t{layout.specialSlots} * layout.hashSize > layout.hashOffset ||
               layout.hashOffset > length ||
               std::uint64_t{layout.codeSlots} * layout.hashSize > length - layout.hashOffset) {
        // Special slots must not reach below the directory's start, and page slots must end within
        // its length: two special slots of 32 bytes need a hash offset of at least 64. The
        // products are widened to 64 bits so they cannot wrap, and the offset is compared with the
        // length before being subtracted from it.
        problem = "the hash slots lie outside the code directory";
    } else {
        // Rounds up to whole pages: a code limit of 10000 with a shift of 12 gives (10000 + 4095)
        // >> 12 = 3.
        const std::uint64_t pages =
            layout.pageShift == 0
                ? (layout.codeLimit > 0 ? 1 : 0)
                : (layout.codeLimit + (std::uint64_t{1} << layout.pageShift) - 1) >>
                      layout.pageShift;
        // The count must match exactly. With fewer slots the end of the code would go unchecked;
        // with more, a page would start past the code limit and its length would wrap in
        // codeHashProblems.
        if (pages != layout.codeSlots) {
            problem = format("%u code slots for %llu pages", layout.codeSlots,
                             static_cast<unsigned long long>(pages));
        } else {
            return layout;
        }
    }
    return std::nullopt;
}

// Pages are read in pieces of this size: enough to keep the digest busy, small enough that
// memory stays the same for any file and page size.
constexpr std::size_t kPieceSize = 256 * 1024;

// Keeps one digest context and one buffer for all pages of a directory. It owns the context and
// frees it in the destructor, so copying is disabled.
class Hasher {
  public:
    Hasher(const CryptoLibrary& crypto, const Layout& layout)
        : crypto_(crypto),
          digest_(layout.type->digest(crypto)),
          size_(layout.hashSize),
          context_(crypto.EVP_MD_CTX_new()) {}
    ~Hasher() { crypto_.EVP_MD_CTX_free(context_); }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // Whether the bytes hash to the slot's value.
    bool matches(BlobView bytes, BlobView slot) {
        unsigned int length = 0;
        return crypto_.EVP_Digest(bytes.data(), bytes.size(), out_.data(), &length, digest_,
                                  nullptr) &&
               sameAs(length, slot);
    }

    // Whether the slice's bytes in [start, start + length) hash to the slot's value; none when
    // they cannot be read.
    std::optional<bool> pageMatches(const SliceReader& read, std::uint64_t start,
                                    std::uint64_t length, BlobView slot) {
        // Initialising again resets the context, which is how it serves page after page. A digest
        // failure counts as a mismatch; only a failed read gives none.
        if (!context_ || !crypto_.EVP_DigestInit_ex(context_, digest_, nullptr)) return false;
        for (std::uint64_t done = 0; done < length;) {
            // A page of 600 KiB is read as 256, 256 and 88 KiB.
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kPieceSize));
            const std::span<std::uint8_t> into(buffer_.data(), piece);
            if (!read(start + done, into)) return std::nullopt;
            if (!crypto_.EVP_DigestUpdate(context_, into.data(), into.size())) return false;
            done += piece;
        }
        unsigned int digestLength = 0;
        return crypto_.EVP_DigestFinal_ex(context_, out_.data(), &digestLength) &&
               sameAs(digestLength, slot);
    }

  private:
    bool sameAs(unsigned int length, BlobView slot) const {
        // Slots may hold shortened digests, so only the first size_ bytes are compared. The digest
        // must have produced at least that many, and the slot must hold them.
        return length >= size_ && std::equal(slot.begin(), slot.begin() + size_, out_.begin());
    }

    const CryptoLibrary& crypto_;
    const EVP_MD* digest_;
    std::size_t size_;
    EVP_MD_CTX* context_;
    std::array<unsigned char, EVP_MAX_MD_SIZE> out_{};
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kPieceSize);
};

bool allZero(BlobView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::optional<SpecialSlotHash> specialSlotHash(BlobView codeDirectory, std::uint32_t slot,
                                               const CryptoLibrary& crypto) {
    std::string unusable;
    // The slice's size is not known here, so the largest value lets any code limit pass; the other
    // checks still apply.
    const auto layout = layoutOf(codeDirectory, std::numeric_limits<std::size_t>::max(), unusable);
    // Slot 0 would land on the hash of the first page, and a slot past the count would lie below
    // the checked range.
    if (!layout || slot == 0 || slot > layout->specialSlots) return std::nullopt;
    // With a hash offset of 200 and 32-byte hashes, slot 3 starts at 200 - 96 = 104.
    const BlobView expected = codeDirectory.subspan(
        layout->hashOffset - std::size_t{slot} * layout->hashSize, layout->hashSize);
    return SpecialSlotHash{expected, layout->type->digest(crypto), allZero(expected)};
}

// An unusable layout, a spent budget or a failed read each return a single reason, dropping any
// page problems found so far.
std::vector<std::string> codeHashProblems(const SliceReader& read, std::uint64_t sliceSize,
                                          BlobView superBlob, BlobView codeDirectory,
                                          const CryptoLibrary& crypto) {
    std::string unusable;
    const auto layout = layoutOf(codeDirectory, sliceSize, unusable);
    if (!layout) return {unusable};
    std::vector<std::string> problems;
    Hasher hasher(crypto, *layout);
    const auto slotAt = [&](std::size_t offset) {
        return codeDirectory.subspan(offset, layout->hashSize);
    };
    // With a shift of 0 the whole code is one page, so the loop runs at most once.
    const std::uint64_t pageSize =
        layout->pageShift == 0 ? layout->codeLimit : std::uint64_t{1} << layout->pageShift;
    std::uint32_t changedPages = 0;
    for (std::uint32_t page = 0; page < layout->codeSlots; ++page) {
        const std::uint64_t start = std::uint64_t{page} * pageSize;
        // The last page may be short: with a limit of 10000 and pages of 4096, page 2 starts at
        // 8192 and has 1808 bytes.
        const std::uint64_t length = std::min(pageSize, layout->codeLimit - start);
        const std::size_t slot = layout->hashOffset + std::size_t{page} * layout->hashSize;
        // Charged before the page is read, so no work is done beyond the budget.
        if (!spendVerification(length)) return {budgetReachedProblem()};
        const auto matches = hasher.pageMatches(read, start, length, slotAt(slot));
        if (!matches) return {kSliceUnreadable};
        // The counter rises only on a mismatch, and past the eighth the page is counted but not
        // named.
        if (*matches || ++changedPages > kPagesNamed) continue;
        problems.push_back(format("page %u (bytes %llu to %llu) was changed after signing", page,
                                  static_cast<unsigned long long>(start),
                                  static_cast<unsigned long long>(start + length)));
    }
    // With 11 changed pages, 8 are named and this adds "3 more pages".
    if (changedPages > kPagesNamed) {
        problems.push_back(
            format("%u more pages were changed after signing", changedPages - kPagesNamed));
    }
    for (const auto& [slot, what] : kCheckableSlots) {
        if (slot > layout->specialSlots) continue;
        const BlobView expected = slotAt(layout->hashOffset - std::size_t{slot} * layout->hashSize);
        const auto blob = findSlot(superBlob, slot);
        if (!blob) {
            // An all-zero hash with no blob means the slot was empty at signing. A blob in such a
            // slot fails the comparison below and is reported as changed.
            if (!allZero(expected)) problems.push_back(format("the signed %s are missing", what));
        } else if (!hasher.matches(*blob, expected)) {
            problems.push_back(format("the %s were changed after signing", what));
        }
    }
    return problems;
}

}  // namespace tarnwick
