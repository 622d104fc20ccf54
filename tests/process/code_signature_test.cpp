/*
 * Checks how a code signature's bytes are searched and how its numbers become names. The helpers
 * build small signatures by hand, and each test then alters one field at a time to reach the edge
 * where a lookup must give nothing. The later tests need no signature: they compare flag and hash
 * type numbers directly with their expected names and order.
 */
#include "process/code_signature.hpp"

#include <gtest/gtest.h>

#include "platform/device.hpp"
#include "process/hash_types.hpp"

namespace tarnwick {
namespace {

// Stores the value with its highest byte first, so 0xFADE0CC0 becomes FA DE 0C C0. A buffer that
// is too short grows, filled with zeros.
void putWord(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A SuperBlob whose index lists the given (slot, offset) pairs; blobs are placed by the test.
Bytes superBlob(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& index,
                std::size_t size) {
    Bytes b(size, 0);
    // The header is the magic, the total length and the entry count, 12 bytes in all. Entry i
    // follows at 12 + 8 * i, so the index of four entries used below ends at byte 44.
    putWord(b, 0, 0xFADE0CC0);
    putWord(b, 4, static_cast<std::uint32_t>(size));
    putWord(b, 8, static_cast<std::uint32_t>(index.size()));
    for (std::size_t i = 0; i < index.size(); ++i) {
        putWord(b, 12 + 8 * i, index[i].first);
        putWord(b, 16 + 8 * i, index[i].second);
    }
    return b;
}

TEST(CodeSignature, LookupsFollowTheIndexAndNeverLeaveTheCopy) {
    Bytes blob = superBlob({{2, 60}, {5, 70}, {0, 80}, {0x10000, 200}}, 240);
    putWord(blob, 80, kCodeDirectoryMagic);
    putWord(blob, 200, kBlobWrapperMagic);
    // The length counts the 8-byte header, so 20 leaves a payload of 12.
    putWord(blob, 204, 20);
    const auto wrapper = findSignatureWrapper(blob);
    ASSERT_TRUE(wrapper);
    // The result is a view into the blob and not a copy, so the blob must outlive it.
    EXPECT_EQ(wrapper->data(), blob.data() + 200);
    EXPECT_EQ(signatureWrapperPayload(*wrapper)->size(), 12u);
    EXPECT_TRUE(findCodeDirectory(blob));

    Bytes wrongMagic = blob;
    putWord(wrongMagic, 200, 0xFADE0C01);
    EXPECT_FALSE(findSignatureWrapper(wrongMagic));

    // At offset 238 only two bytes remain of the 240, too few for a magic. At 0xFFFFFFF0, adding
    // as little as 16 in 32 bits would wrap round to 0 and seem to lie inside.
    const std::pair<const char*, Bytes> refused[] = {
        {"shorter than a header", Bytes(11, 0)},
        {"more entries than fit", superBlob({{0, 80}}, 19)},
        {"total length beyond the copy",
         [&] {
             Bytes b = blob;
             putWord(b, 4, 241);
             return b;
         }()},
        {"offset outside the copy", superBlob({{0, 238}}, 240)},
        {"offset far outside the copy", superBlob({{0, 0xFFFFFFF0}}, 240)},
    };
    for (const auto& [why, bytes] : refused)
        EXPECT_FALSE(findCodeDirectory(bytes)) << why;
    Bytes huge = blob;
    // In 32 bits the product would become 0, and the index would seem to fit.
    putWord(huge, 8, 0x20000000);  // count × 8 overflows 32 bits
    EXPECT_FALSE(findCodeDirectory(huge));

    // 0 and 7 are shorter than the header, and 41 ends at 241, one byte past the copy.
    for (std::uint32_t length : {0u, 7u, 41u}) {
        Bytes w = blob;
        putWord(w, 204, length);
        EXPECT_FALSE(signatureWrapperPayload(*findSignatureWrapper(w))) << length;
    }
}

TEST(CodeSignature, TeamFromVersion0x20200AndWithinTheDirectory) {
    Bytes cd(60, 0);
    putWord(cd, 0, kCodeDirectoryMagic);
    putWord(cd, 8, 0x20200);
    // The word at 48 is the team's offset, here 52, which leaves 8 bytes before the directory ends
    // at 60.
    putWord(cd, 48, 52);
    const std::string team = "ABCDE12345";
    std::copy(team.begin(), team.begin() + 8, cd.begin() + 52);  // no terminating zero
    EXPECT_EQ(teamIdentifierOfCodeDirectory(cd), "ABCDE123");
    putWord(cd, 8, 0x201FF);
    EXPECT_FALSE(teamIdentifierOfCodeDirectory(cd));
    // A version that has the field again, so that the offset alone decides the next results.
    putWord(cd, 8, 0x20400);
    putWord(cd, 48, 0);
    EXPECT_FALSE(teamIdentifierOfCodeDirectory(cd));
    putWord(cd, 48, 60);
    EXPECT_FALSE(teamIdentifierOfCodeDirectory(cd));
    // Fifty bytes cut the offset word itself in half.
    EXPECT_FALSE(teamIdentifierOfCodeDirectory(BlobView(cd).first(50)));
}

TEST(CodeSignature, FlagNamesInTableOrder) {
    EXPECT_EQ(csFlagNames(0x04000001),
              (std::vector<std::string>{"CS_VALID", "CS_PLATFORM_BINARY"}));
    EXPECT_TRUE(csFlagNames(0).empty());
    // The hardened runtime and a linker's signature, as a signed command-line tool has them.
    EXPECT_EQ(csFlagNames(0x30000), (std::vector<std::string>{"CS_RUNTIME", "CS_LINKER_SIGNED"}));
    EXPECT_TRUE(csFlagNames(0xC0 | 0xC0000).empty());  // bits 6-7 and 18-19 are unassigned
    // 32 bits less the four unassigned ones.
    EXPECT_EQ(csFlagNames(0xFFFFFFFF).size(), 28u);
}

TEST(CodeSignature, OneTableNamesAndRanksEveryHashType) {
    const std::pair<std::uint8_t, const char*> names[] = {
        {1, "SHA1"},   {2, "SHA256"},  {3, "Truncated SHA256"},
        {4, "SHA384"}, {0, "Unknown"}, {5, "Unknown"}};
    for (const auto& [number, name] : names)
        EXPECT_EQ(hashTypeName(number), name);
    // The kernel prefers SHA-384, then SHA-256, then its truncated form, then SHA-1.
    EXPECT_GT(hashTypeOf(4)->rank, hashTypeOf(2)->rank);
    EXPECT_GT(hashTypeOf(2)->rank, hashTypeOf(3)->rank);
    EXPECT_GT(hashTypeOf(3)->rank, hashTypeOf(1)->rank);
}

TEST(CodeSignature, CodeDirectoryFlagsByNameWithUnnamedBitsInHexadecimal) {
    // Names come in ascending order of their bits, and bits without a name follow one by one:
    // 0x80000010 gives 0x10 and then 0x80000000.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0x0"},
        {0x20002, "0x20002 (adhoc, linker-signed)"},
        {0x12300, "0x12300 (hard, kill, library-validation, runtime)"},
        {0x80000010, "0x80000010 (0x10, 0x80000000)"},
        {0x40000002, "0x40000002 (adhoc, 0x40000000)"},
    };
    for (const auto& [flags, text] : cases)
        EXPECT_EQ(codeDirectoryFlagsText(flags), text);
}

}  // namespace
}  // namespace tarnwick
