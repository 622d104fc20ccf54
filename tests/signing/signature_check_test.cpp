/*
 * Runs checkSignature against a real signature read from a fixture, against altered copies of it,
 * and against signatures made on the spot with throwaway certificates. Altered copies travel one
 * path: slotsOf splits the SuperBlob into slots, a test edits the slot bytes, and superBlobOf
 * joins them with fresh offsets and lengths before check judges the result. The current time is
 * passed in as an argument, so certificate expiry is tested without regard to the machine's clock.
 * Problems are compared as whole lists, so an extra, absent or reordered message fails a test.
 */
#include "signing/signature_check.hpp"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "process/code_signature.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as an empty string, without an error here.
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

// Judges the blob against the bundled roots, read from disk on every call. A SuperBlob in which no
// wrapper is found is still passed on, with a default-constructed view in the wrapper's place.
SignatureCheck check(const Bytes& superBlob, std::time_t now = kDecember2026) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    EXPECT_TRUE(crypto) << CryptoLibrary::problem();
    const auto wrapper = findSignatureWrapper(superBlob);
    return checkSignature(superBlob, wrapper.value_or(BlobView()), fileText(kRoots), now, *crypto);
}

TEST(SignatureCheck, ARealDeveloperSignatureHoldsAndIsTimeStamped) {
    const SignatureCheck result =
        check(fileBytes(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig")));
    EXPECT_EQ(result.problems, std::vector<std::string>{});
    EXPECT_EQ(result.chain, "valid");
    ASSERT_TRUE(result.signingTime);
    EXPECT_EQ(utcText(*result.signingTime), "2026-11-19 07:51:33 UTC");
    ASSERT_TRUE(result.timestamp);
    // Sixteen characters reach as far as the minute: the authority stamps by its own clock, so its
    // seconds may differ from the signer's.
    EXPECT_EQ(utcText(*result.timestamp).substr(0, 16), "2026-11-19 07:51");
    EXPECT_EQ(result.timestampAuthority.value_or(""), "Timestamp Signer ST02");
    ASSERT_EQ(result.certificates.size(), 3u);
}

// A SuperBlob's slots, to take one apart and put it together again changed.
using Slots = std::vector<std::pair<std::uint32_t, Bytes>>;

// Expects a well-formed SuperBlob: the slot count at byte 8, then from byte 12 one index entry of
// 8 bytes per slot, its type followed by its offset from the blob's start. The start of a slot
// comes from its index entry but its size from findSlot, which looks it up by type, so the types
// must be distinct. Slots keep the order of the index, which the tests rely on when they take the
// front or the back one.
Slots slotsOf(const Bytes& superBlob) {
    Slots slots;
    const std::uint32_t count = *bigEndianWord(superBlob, 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = *bigEndianWord(superBlob, 16 + 8 * i);
        const BlobView blob = *findSlot(superBlob, *bigEndianWord(superBlob, 12 + 8 * i));
        slots.push_back({*bigEndianWord(superBlob, 12 + 8 * i),
                         Bytes(superBlob.begin() + offset,
                               superBlob.begin() + offset + static_cast<long>(blob.size()))});
    }
    return slots;
}

// Writes the low 32 bits of the value, highest byte first: 0xFADE0CC0 becomes FA DE 0C C0. The
// four bytes must already exist, since at() throws instead of growing the vector.
void putWord(Bytes& bytes, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Offsets and lengths are worked out anew, so a slot may change its size between slotsOf and here.
// The index is reserved first and the blobs are appended behind it: with two slots the first blob
// starts at 12 + 8 * 2 = 28.
Bytes superBlobOf(const Slots& slots) {
    Bytes out(12 + 8 * slots.size());
    putWord(out, 0, 0xFADE0CC0);
    putWord(out, 8, slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        putWord(out, 12 + 8 * i, slots[i].first);
        // The size before the append is where this slot's blob will begin, so this has to come
        // before the insert.
        putWord(out, 16 + 8 * i, out.size());
        out.insert(out.end(), slots[i].second.begin(), slots[i].second.end());
    }
    // The total length is known only once the last blob is in.
    putWord(out, 4, out.size());
    return out;
}

// The length field counts the 8 header bytes too, so a CMS of 100 bytes gives a wrapper that says
// 108.
Bytes wrapperOf(const Bytes& cms) {
    Bytes wrapper(8 + cms.size());
    putWord(wrapper, 0, 0xFADE0B01);
    putWord(wrapper, 4, wrapper.size());
    std::copy(cms.begin(), cms.end(), wrapper.begin() + 8);
    return wrapper;
}

// Given a null pointer, i2d_PKCS7 allocates the buffer itself, which is why it is copied and then
// released with OPENSSL_free. The caller keeps ownership of the CMS.
Bytes derOf(PKCS7* cms) {
    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(cms, &der);
    Bytes out(der, der + length);
    OPENSSL_free(der);
    return out;
}

// 2027-06-01, after the leaf certificate of the real signature expired on 2027-02-01.
constexpr std::time_t kJune2027 = 1811808000;

TEST(SignatureCheck, ATimeStampKeepsAnExpiredCertificateValidWhenSigned) {
    const Bytes real = fileBytes(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig"));
    const SignatureCheck stamped = check(real, kJune2027);
    EXPECT_EQ(stamped.chain, "valid when signed, expired on 2027-02-01");
    EXPECT_EQ(stamped.problems, std::vector<std::string>{});

    // The time stamp is an unsigned attribute: without it the signature still holds, but only
    // the signer vouches for its time.
    Slots slots = slotsOf(real);
    // The wrapper is taken to be the last slot of the fixture. Its first 8 bytes are the blob
    // header, and the DER starts behind them.
    const Bytes& wrapper = slots.back().second;
    const unsigned char* at = wrapper.data() + 8;
    // The parser moves the pointer it is given past what it read, hence the separate variable.
    PKCS7* cms = d2i_PKCS7(nullptr, &at, static_cast<long>(wrapper.size() - 8));
    // The signer info still belongs to the CMS and goes away with PKCS7_free.
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(cms), 0);
    sk_X509_ATTRIBUTE_pop_free(signer->unauth_attr, X509_ATTRIBUTE_free);
    // Without the null, encoding the CMS and freeing it would both touch the released attributes.
    signer->unauth_attr = nullptr;
    slots.back().second = wrapperOf(derOf(cms));
    PKCS7_free(cms);
    const Bytes unstamped = superBlobOf(slots);
    // In December 2026 the certificate is still valid, so losing the stamp alone causes no
    // problem. Only the later date below turns the same expiry into one.
    EXPECT_EQ(check(unstamped).problems, std::vector<std::string>{});
    const SignatureCheck expired = check(unstamped, kJune2027);
    EXPECT_FALSE(expired.timestamp);
    EXPECT_EQ(expired.problems, std::vector<std::string>{
                                    "certificate chain: valid when signed, expired on 2027-02-01"});
}

TEST(SignatureCheck, AChangedOrSubstitutedDirectoryIsNamed) {
    const Slots real = slotsOf(fileBytes(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig")));
    Slots changed = real;
    // Flipping a bit changes the byte whatever its value and leaves the length alone, so only the
    // hashes can disagree.
    changed.front().second.back() ^= 1;  // the last hash slot of the signed directory
    EXPECT_EQ(
        check(superBlobOf(changed)).problems,
        (std::vector<std::string>{"the CMS signature does not match the code directory",
                                  "code directory 0 (SHA256) is not in the signed set of hashes",
                                  "code directory 0 (SHA256) is not the one that was signed"}));

    // An alternate directory the signer never saw, put beside the signed one.
    Slots added = real;
    Bytes alternate = real.front().second;
    alternate[37] = 1;  // its hash type: SHA-1
    // The signed directory stays first and untouched, so the CMS signature still matches and no
    // such problem is expected. Only the directory at index 1 and the count of two are reported.
    added.insert(added.begin() + 1, {0x1000, alternate});
    EXPECT_EQ(
        check(superBlobOf(added)).problems,
        (std::vector<std::string>{"code directory 1 (SHA1) is not in the signed set of hashes",
                                  "the signature names 1 code directories, the file holds 2"}));
}

// A root and a leaf of our own, the leaf valid through 2020 only, and a CMS signature over a
// code directory made with them at a chosen signing time.
class OwnChain : public ::testing::Test {
  protected:
    static EVP_PKEY* key() { return EVP_EC_gen("P-256"); }
    // Without an issuer the certificate names itself as issuer and becomes a CA root; the caller
    // then passes the subject's own key as issuerKey. With one, issuerKey must be the private key
    // belonging to that issuer. The caller frees the result.
    static X509* certificate(const char* name, EVP_PKEY* subjectKey, X509* issuer,
                             EVP_PKEY* issuerKey, std::time_t from, std::time_t to) {
        X509* made = X509_new();
        // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
        X509_set_version(made, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(made), 1);
        ASN1_TIME_set(X509_getm_notBefore(made), from);
        ASN1_TIME_set(X509_getm_notAfter(made), to);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(made), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        // The subject has to be filled in by now, because a root copies its own name from it.
        X509_set_issuer_name(made, X509_get_subject_name(issuer ? issuer : made));
        X509_set_pubkey(made, subjectKey);
        if (!issuer) {
            X509_EXTENSION* authority =
                X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
            // The certificate takes a copy of the extension, so the original is freed here.
            X509_add_ext(made, authority, -1);
            X509_EXTENSION_free(authority);
        }
        // The signature covers the fields set above, so it must come last.
        X509_sign(made, issuerKey, EVP_sha256());
        return made;
    }
    void SetUp() override {
        rootKey_ = key();
        leafKey_ = key();
        // The root is valid from 2017 to 2033, which spans the dates used below, so only the
        // leaf's year, 2020-01-01 to 2021-01-01, can decide a result.
        root_ = certificate("Test Root", rootKey_, nullptr, rootKey_, 1500000000, 2000000000);
        leaf_ = certificate("Test Developer", leafKey_, root_, rootKey_, 1577836800, 1609459200);
        BIO* pem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(pem, root_);
        char* data = nullptr;
        // The data pointer looks into the BIO's own memory, so the text is copied before the BIO
        // is freed.
        const long size = BIO_get_mem_data(pem, &data);
        rootsPem_.assign(data, static_cast<std::size_t>(size));
        BIO_free(pem);
        directory_ =
            slotsOf(fileBytes(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig"))).front().second;
    }
    void TearDown() override {
        X509_free(leaf_);
        X509_free(root_);
        EVP_PKEY_free(leafKey_);
        EVP_PKEY_free(rootKey_);
    }
    // Signs the directory with the leaf key and judges the result as of `now`. No time stamp is
    // added, so the signing time rests on the signer's word.
    SignatureCheck signedAt(std::time_t signingTime, std::time_t now) {
        BIO* content = BIO_new_mem_buf(directory_.data(), static_cast<int>(directory_.size()));
        // PKCS7_PARTIAL leaves the structure open, so that the signer and its signing time can be
        // added before PKCS7_final computes the signature.
        PKCS7* cms = PKCS7_sign(nullptr, nullptr, nullptr, nullptr,
                                PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY);
        PKCS7_SIGNER_INFO* signer = PKCS7_sign_add_signer(cms, leaf_, leafKey_, EVP_sha256(), 0);
        // OpenSSL would fill in the current time if this attribute were absent at the final step.
        // The attribute takes over the time object, so it is not freed here.
        PKCS7_add_signed_attribute(signer, NID_pkcs9_signingTime, V_ASN1_UTCTIME,
                                   ASN1_UTCTIME_set(nullptr, signingTime));
        // Detached: the directory is hashed but not embedded, and the checker must take it from
        // slot 0 of the SuperBlob.
        PKCS7_final(cms, content, PKCS7_DETACHED | PKCS7_BINARY);
        const Bytes superBlob = superBlobOf({{0, directory_}, {0x10000, wrapperOf(derOf(cms))}});
        PKCS7_free(cms);
        BIO_free(content);
        return checkSignature(superBlob, *findSignatureWrapper(superBlob), rootsPem_, now,
                              *CryptoLibrary::get());
    }

    EVP_PKEY* rootKey_ = nullptr;
    EVP_PKEY* leafKey_ = nullptr;
    X509* root_ = nullptr;
    X509* leaf_ = nullptr;
    std::string rootsPem_;
    Bytes directory_;
};

TEST_F(OwnChain, TheChainIsJudgedAtTheSigningTimeAndNow) {
    // Each is the first of July. Row two is signed within the leaf's year and judged after it,
    // which is a problem for want of a time stamp. Row four is judged while the leaf is valid but
    // signed before it began, so it fails on the signing time.
    constexpr std::time_t kMid2019 = 1561939200, kMid2020 = 1593561600, kMid2022 = 1656633600;
    const struct {
        std::time_t signingTime, now;
        const char* chain;
        bool holds;
    } cases[] = {
        {kMid2020, kMid2020, "valid", true},
        {kMid2020, kMid2022, "valid when signed, expired on 2021-01-01", false},
        {kMid2022, kMid2022, "expired when signed", false},
        {kMid2019, kMid2020, "not yet valid", false},
    };
    for (const auto& [signingTime, now, chain, holds] : cases) {
        const SignatureCheck result = signedAt(signingTime, now);
        EXPECT_EQ(result.chain, chain);
        EXPECT_EQ(result.problems.empty(), holds) << chain;
        EXPECT_EQ(result.signingTime, signingTime);
        EXPECT_FALSE(result.timestamp);
    }
}

}  // namespace
}  // namespace tarnwick
