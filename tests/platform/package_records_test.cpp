/*
 * Checks the binary cache of package records: what the writer puts down must come back from the
 * parser field by field, and bytes that do not fit the layout must give nothing. The forged inputs
 * show that layout: a 20-byte first line, the record count, then for each record a length and
 * name, three file identities, a length and the listed hashes, and a length and the digest text.
 */
#include "platform/linux/packages/package_records.hpp"

#include <gtest/gtest.h>

#include "platform/linux/packages/root_cache_file.hpp"

namespace tarnwick {
namespace {

// Writes each number in the cache's own 8-byte form, so one helper serves both for lists of path
// hashes and for the count and length fields forged below.
std::string hashes(std::initializer_list<std::uint64_t> values) {
    std::string bytes;
    for (const std::uint64_t value : values)
        putNumber(bytes, value);
    return bytes;
}

TEST(PackageRecords, ReadBackAsWrittenAndViewTheirBytes) {
    const std::string listed = hashes({packagePathHash("/usr/bin/ls"), 7});
    const std::vector<PackageRecord> records{
        {"coreutils", FileIdentity{1, 2, 3, 4, 5, 6, 7}, FileIdentity{8, 9, 10, 11, 12, 13, 14},
         FileIdentity{}, listed,
         "014ad490257f1757f32f4c106284b1e1 /usr/bin/ls\n"
         "2c1d4f59f062ce424618f4d25961fb76 /usr/bin/du\n"},
        {"empty", {}, {}, {}, "", ""}};
    const std::string bytes = packageRecordsBytes(records);
    const auto read = parsePackageRecords(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name, "coreutils");
    EXPECT_EQ((*read)[0].md5sums, records[0].md5sums);
    ASSERT_EQ((*read)[0].listedCount(), 2u);
    EXPECT_EQ((*read)[0].listedHash(0), packagePathHash("/usr/bin/ls"));
    EXPECT_EQ((*read)[0].digests, records[0].digests);
    EXPECT_EQ((*read)[1].name, "empty");
    std::vector<std::pair<std::string, std::string>> digests;
    // The callback gets one line at a time, split at the blank into digest and path; the last pair
    // is the one for du.
    eachRecordedDigest((*read)[0].digests, [&](std::string_view digest, std::string_view path) {
        digests.emplace_back(digest, path);
    });
    EXPECT_EQ(digests.back(), (std::pair<std::string, std::string>{
                                  "2c1d4f59f062ce424618f4d25961fb76", "/usr/bin/du"}));
    // The hash is the file's, not this build's: the same in every run.
    EXPECT_EQ(packagePathHash(""), 0xcbf29ce484222325u);
    EXPECT_EQ(packagePathHash("a"), 0xaf63dc4c8601ec8cu);
}

// Every length is checked against what follows it: a cache cut short, padded, or claiming more
// than it holds is refused whole.
TEST(PackageRecords, BytesNotOfTheLayoutAreRefused) {
    const std::string good = packageRecordsBytes(
        {{"coreutils", {}, {}, {}, hashes({1}), "014ad490257f1757f32f4c106284b1e1 /usr/bin/ls\n"}});
    std::string hugeCount = good;
    // Bytes 20 to 27 are the record count and 28 to 35 the first name's length. Numbers this large
    // would wrap if a check multiplied or added them before comparing with the bytes left.
    hugeCount.replace(20, 8, hashes({~std::uint64_t{0}}));
    std::string hugeName = good;
    hugeName.replace(28, 8, hashes({std::uint64_t{1} << 60}));
    // One record named x with 7 bytes of hashes: every length agrees with the bytes present, so it
    // is the rule of whole 8-byte hashes that must refuse it.
    std::string oddHashes = "tarnwick-packages-1\n" + hashes({1, 1}) + "x" +
                            std::string(3 * kIdentitySize, '\0') + hashes({7}) + "1234567" +
                            hashes({0});
    for (const auto& [bytes, why] : std::vector<std::pair<std::string, const char*>>{
             {"tarnwick-packages-0\n" + good.substr(20), "another version"},
             {good.substr(0, good.size() - 1), "cut short"},
             {good + "x", "padded"},
             {hugeCount, "more records than bytes"},
             {hugeName, "a name longer than the file"},
             {oddHashes, "hashes not of 8 bytes"}}) {
        EXPECT_FALSE(parsePackageRecords(bytes)) << why;
    }
    // The unedited bytes parse, so the refusals above are due to the edits.
    EXPECT_TRUE(parsePackageRecords(good));
}

}  // namespace
}  // namespace tarnwick
