/*
 * Builds signed slices byte by byte and compares what codeHashProblems finds in them with exact
 * texts. SignedSlice holds the code and the signed blobs; directory() hashes them and superBlob()
 * packs them together with that directory. Both read the members at the time of the call, so a
 * test makes a mismatch by changing a member between the two. check() joins code and signature and
 * runs the verifier, while the last test goes through a whole Mach-O image and
 * fileSignatureDetails.
 */
#include "signing/code_hashes.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/macho.hpp"
#include "signing/file_signature.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the highest byte first, as code signatures are big-endian: 4096 becomes 00 00 10 00. at()
// throws if the field does not fit.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

Bytes blob(std::uint32_t magic, const std::string& payload) {
    Bytes out(8 + payload.size());
    put32(out, 0, magic);
    // The length counts the 8 bytes of magic and length too, so a payload of 4 bytes gives 12.
    put32(out, 4, static_cast<std::uint32_t>(out.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
}

Bytes sha256(const std::uint8_t* data, std::size_t size) {
    Bytes out(SHA256_DIGEST_LENGTH);
    SHA256(data, size, out.data());
    return out;
}

// A signed slice made the way a signing tool makes one: code, then a SuperBlob holding a
// SHA-256 code directory over 4 KiB pages, a requirement set and entitlements.
struct SignedSlice {
    Bytes code;
    Bytes requirements = blob(0xFADE0C01, std::string(4, '\0'));
    Bytes entitlements = blob(0xFADE7171, "<plist><dict/></plist>");
    std::uint8_t pageShift = 12;
    std::uint32_t specialSlots = 5;

    explicit SignedSlice(std::size_t codeSize) : code(codeSize) {
        // i * 7 alone repeats every 256 bytes and would make all full pages equal. Adding the page
        // number gives neighbouring pages different hashes, so a mix-up of pages would show.
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    }

    Bytes directory() const {
        const std::size_t pageSize = std::size_t{1} << pageShift;
        // Rounds up so that a partial last page gets a slot: 10000 bytes make 14095 / 4096 = 3
        // pages.
        const std::size_t pages = (code.size() + pageSize - 1) / pageSize;
        // The special slots lie between the 88-byte header and the code slots: five of 32 bytes
        // put the code hashes at 88 + 160 = 248.
        const std::size_t hashOffset = 88 + specialSlots * 32;
        Bytes cd(hashOffset + pages * 32);
        put32(cd, 0, 0xFADE0C02);
        put32(cd, 4, static_cast<std::uint32_t>(cd.size()));
        put32(cd, 8, 0x20400);
        put32(cd, 16, static_cast<std::uint32_t>(hashOffset));
        put32(cd, 24, specialSlots);
        put32(cd, 28, static_cast<std::uint32_t>(pages));
        put32(cd, 32, static_cast<std::uint32_t>(code.size()));
        // Bytes 36, 37 and 39 hold the hash size, the hash type, where 2 is SHA-256, and the page
        // size as a power of two.
        cd[36] = 32;
        cd[37] = 2;
        cd[39] = pageShift;
        const auto setSlot = [&](std::size_t at, const Bytes& hash) {
            std::copy(hash.begin(), hash.end(), cd.begin() + static_cast<std::ptrdiff_t>(at));
        };
        // Special slots count backwards from hashOffset: requirements are slot 2, at 248 - 64 =
        // 184, and entitlements slot 5, at 88. The slots between and after them stay zero, as
        // there is nothing to hash.
        setSlot(hashOffset - 2 * 32, sha256(requirements.data(), requirements.size()));
        setSlot(hashOffset - 5 * 32, sha256(entitlements.data(), entitlements.size()));
        for (std::size_t page = 0; page < pages; ++page) {
            const std::size_t start = page * pageSize;
            // The last page is hashed only up to the end of the code, without padding: at 10000
            // bytes, page 2 covers 1808.
            setSlot(hashOffset + page * 32,
                    sha256(code.data() + start, std::min(pageSize, code.size() - start)));
        }
        return cd;
    }

    Bytes superBlob(const Bytes& cd, bool withEntitlements = true) const {
        // The blob types 2 and 5 are the numbers of the special slots that hold their hashes,
        // which is how a blob is matched to its hash.
        std::vector<std::pair<std::uint32_t, const Bytes*>> slots = {{0, &cd}, {2, &requirements}};
        if (withEntitlements) slots.push_back({5, &entitlements});
        Bytes out(12 + 8 * slots.size());
        put32(out, 0, 0xFADE0CC0);
        put32(out, 8, static_cast<std::uint32_t>(slots.size()));
        for (std::size_t i = 0; i < slots.size(); ++i) {
            put32(out, 12 + 8 * i, slots[i].first);
            // Must come before the insert, while the size of out is still the offset where this
            // blob will begin. With three slots the index ends at 12 + 24 = 36, where the
            // directory starts.
            put32(out, 16 + 8 * i, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), slots[i].second->begin(), slots[i].second->end());
        }
        put32(out, 4, static_cast<std::uint32_t>(out.size()));
        return out;
    }
};

// Reads the slice from memory, as the file source reads it from disk.
SliceReader memoryReader(const Bytes& bytes) {
    // The reader only refers to bytes, so the vector must outlive it. In check() it is a local
    // that lasts through the call.
    return [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
        MachOMemory source(bytes);
        return source.readInto(offset, into);
    };
}

std::vector<std::string> check(const Bytes& code, const Bytes& superBlob, const Bytes& cd) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!crypto) return {"no libcrypto: " + CryptoLibrary::problem()};
    // The signature follows the code, so the slice is longer than the code limit in the directory
    // and the hashed pages stop before the signature.
    Bytes slice = code;
    slice.insert(slice.end(), superBlob.begin(), superBlob.end());
    return codeHashProblems(memoryReader(slice), slice.size(), superBlob, cd, *crypto);
}

using Problems = std::vector<std::string>;

TEST(CodeHashes, AnUntouchedSliceMatchesEveryHashItsDirectoryHolds) {
    // Exactly one page, two full pages with a partial third, and a single byte.
    for (const std::size_t size : {std::size_t{4096}, std::size_t{10000}, std::size_t{1}}) {
        const SignedSlice slice(size);
        const Bytes cd = slice.directory();
        EXPECT_EQ(check(slice.code, slice.superBlob(cd), cd), Problems{}) << size;
    }
}

TEST(CodeHashes, EveryChangeAfterSigningIsNamed) {
    SignedSlice slice(10000);
    const Bytes cd = slice.directory();
    Bytes patched = slice.code;
    // Byte 5000 lies in page 1, since 5000 / 4096 = 1, so page 0 must go unreported.
    patched[5000] ^= 1;
    patched[9999] ^= 1;  // in the last page, which is partial
    EXPECT_EQ(check(patched, slice.superBlob(cd), cd),
              (Problems{"page 1 (bytes 4096 to 8192) was changed after signing",
                        "page 2 (bytes 8192 to 10000) was changed after signing"}));

    // The directory still holds a hash for slot 5, so leaving the blob out is a problem and not
    // just an unused slot.
    EXPECT_EQ(check(slice.code, slice.superBlob(cd, false), cd),
              Problems{"the signed entitlements are missing"});
    // cd was computed from the old entitlements and is not rebuilt, while superBlob() packs the
    // new ones.
    slice.entitlements = blob(0xFADE7171, "<plist><dict><key>get-task-allow</key><true/></dict>");
    EXPECT_EQ(check(slice.code, slice.superBlob(cd), cd),
              Problems{"the entitlements were changed after signing"});
}

TEST(CodeHashes, ManyChangedPagesAreCountedAfterTheFirstFew) {
    const SignedSlice slice(20 * 4096);
    const Bytes cd = slice.directory();
    Bytes patched = slice.code;
    for (std::size_t page = 0; page < 20; ++page)
        patched[page * 4096] ^= 1;
    const Problems problems = check(patched, slice.superBlob(cd), cd);
    // Eight pages are named and the ninth line sums up the other 20 - 8 = 12.
    ASSERT_EQ(problems.size(), 9u);
    EXPECT_EQ(problems.front(), "page 0 (bytes 0 to 4096) was changed after signing");
    EXPECT_EQ(problems.back(), "12 more pages were changed after signing");
}

TEST(CodeHashes, ADirectoryThatLiesAboutItsLayoutIsRefusedWithAReason) {
    const SignedSlice slice(10000);
    const Bytes good = slice.directory();
    const auto edited = [&](auto change) {
        Bytes cd = good;
        change(cd);
        return cd;
    };
    // The two huge slot counts would slip through 32-bit arithmetic: 0x40000000 * 32 and
    // 0x10000000 * 32 both wrap to 0. The check of the bounds also has to precede the one of slots
    // against pages, or the first would give a different reason.
    const struct {
        Bytes cd;
        const char* reason;
    } cases[] = {
        {edited([](Bytes& cd) { put32(cd, 32, 1u << 30); }), "the code limit lies beyond the file"},
        {edited([](Bytes& cd) { put32(cd, 28, 2); }), "2 code slots for 3 pages"},
        {edited([](Bytes& cd) { cd[37] = 9; }), "hash type 9 is unknown"},
        {edited([](Bytes& cd) { cd[36] = 64; }), "hash size 64 does not fit SHA256"},
        {edited([](Bytes& cd) { cd[39] = 40; }), "page size 2^40 is too large"},
        {edited([](Bytes& cd) { put32(cd, 28, 0x40000000); }),
         "the hash slots lie outside the code directory"},
        {edited([](Bytes& cd) { put32(cd, 24, 0x10000000); }),
         "the hash slots lie outside the code directory"},
        {edited([](Bytes& cd) { cd.resize(30); }), "the code directory is cut short"},
    };
    for (const auto& [cd, reason] : cases)
        EXPECT_EQ(check(slice.code, slice.superBlob(cd), cd), Problems{reason}) << reason;
}

TEST(CodeHashes, CodesignChecksEverySliceItReads) {
    // The image's header names the signature's size, and the signature hashes the header: sign
    // once to learn the size, then again over the header that size gives.
    SignedSlice slice(64);
    std::string image;
    // The second signature is as long as the first, because the 64 bytes still make one page and
    // the blobs do not change. The header therefore stays the same, and the hash taken over it in
    // the second pass holds.
    for (int pass = 0; pass < 2; ++pass) {
        const Bytes cd = slice.directory();
        const Bytes superBlob = slice.superBlob(cd);
        image = testing::thinMachO(0x0100000C, std::string(superBlob.begin(), superBlob.end()));
        slice.code.assign(image.begin(), image.begin() + 64);
    }
    const auto codeHashes = [](const std::string& file) {
        const Bytes bytes(file.begin(), file.end());
        MachOMemory source(bytes);
        std::string problem;
        const auto macho = readMachO(source, problem);
        const MachOSlice& only = macho->slices.at(0);
        // Code offsets count from the start of the slice and the source reads from the start of
        // the file, so the slice's offset is added.
        const SliceContents contents{[&](std::uint64_t offset, std::span<std::uint8_t> into) {
                                         return source.readInto(only.offset + offset, into);
                                     },
                                     only.size};
        const Value details = fileSignatureDetails(*only.signature, only.cpuType, contents);
        return *details.find("Code Hashes")->asString();
    };
    EXPECT_EQ(codeHashes(image), "valid");
    image[8] ^= 1;  // the CPU subtype, which no reader checks
    EXPECT_EQ(codeHashes(image), "page 0 (bytes 0 to 64) was changed after signing");
}

}  // namespace
}  // namespace tarnwick
