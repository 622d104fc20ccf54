/*
 * Feeds a stored code signature through findSignatureWrapper and checkSignature and compares the
 * findings with known values. check() supplies what the verifier needs besides the bytes: the
 * wrapper blob, the root certificates as PEM text and a fixed time, so the verdict does not depend
 * on the day the test runs.
 */
#include "process/signature_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

Bytes fileBytes(const std::string& path) {
    const std::string text = fileText(path);
    return Bytes(text.begin(), text.end());
}

const std::string kRoots = std::string(TARNWICK_SOURCE_RESOURCES) + "/AppleRootCertificates.pem";
// 2026-12-01 00:00:00 UTC, after bun 1.4.5 was signed and before its certificate expires.
constexpr std::time_t kDecember2026 = 1796083200;

SignatureCheck check(const Bytes& superBlob, std::time_t now = kDecember2026) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    EXPECT_TRUE(crypto) << CryptoLibrary::problem();
    // Without a wrapper an empty view goes in, so checkSignature still gives the verdict.
    const auto wrapper = findSignatureWrapper(superBlob);
    return checkSignature(superBlob, wrapper.value_or(BlobView()), fileText(kRoots), now,
                          *crypto);
}

TEST(SignatureCheck, ARealDeveloperSignatureHoldsAndIsTimeStamped) {
    const SignatureCheck result =
        check(fileBytes(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig")));
    EXPECT_EQ(result.problems, std::vector<std::string>{});
    EXPECT_EQ(result.chain, "valid");
    ASSERT_TRUE(result.signingTime);
    EXPECT_EQ(utcText(*result.signingTime), "2026-11-19 07:51:33 UTC");
    ASSERT_TRUE(result.timestamp);
    // Sixteen characters reach up to the minute, so the time stamp may differ from the signing
    // time by some seconds.
    EXPECT_EQ(utcText(*result.timestamp).substr(0, 16), "2026-11-19 07:51");
    EXPECT_EQ(result.timestampAuthority.value_or(""), "Timestamp Signer ST02");
    ASSERT_EQ(result.certificates.size(), 3u);
}

}  // namespace
}  // namespace tarnwick
