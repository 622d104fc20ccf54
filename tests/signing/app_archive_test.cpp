/*
 * Builds small signed app archives in memory, has reportArchive verify them at a fixed time and
 * compares the reported text exactly. A test changes the fixture's bundle, ipa() turns it into
 * archive bytes, and verify() reads those through a ZipTree into reports. Provisioning profiles
 * are signed afresh on each call, so the tests need no stored key. Archives with bad names or
 * sizes start as a valid zip written to a temporary file, which is read back and altered in memory
 * before it is verified.
 */
#include "signing/app_archive.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/zip_tree.hpp"
#include "support/test_bundle.hpp"

namespace tarnwick {
namespace {

using testing::ipa;
using testing::TestBundle;
using Problems = std::vector<std::string>;

// 2026-12-01 00:00:00 UTC.
constexpr std::time_t kNow = 1796083200;
// Both values fall under the wildcards in kGranted, as TEAM123456.shared does under TEAM123456.*,
// so they raise no problem until a test narrows the grant.
const std::string kEntitlements = toXmlPropertyList(Value::dictionary(
    {{"application-identifier", Value::string("TEAM123456.org.example.Demo")},
     {"keychain-access-groups", Value::array({Value::string("TEAM123456.shared")})}}));

// A provisioning profile as the store hands one out: the property list signed with CMS, here
// by a throw-away key.
std::string profile(const std::string& team, double expires, const Value& entitlements) {
    // The first test expects the team and its name joined as "TEAM123456 (Example Ltd)" and a
    // count of 2 devices, so it must change along with these values.
    const std::string plist = toXmlPropertyList(Value::dictionary({
        {"Name", Value::string("Demo Ad Hoc")},
        {"TeamName", Value::string("Example Ltd")},
        {"TeamIdentifier", Value::array({Value::string(team)})},
        {"ExpirationDate", Value::date({expires})},
        {"Entitlements", entitlements},
        {"ProvisionedDevices",
         Value::array({Value::string("00008030-0001"), Value::string("00008030-0002")})},
    }));
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    // The certificate's hour of validity counts from the system clock, while callers choose the
    // profile's own expiry relative to kNow.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_sign(certificate, key, EVP_sha256());
    // The BIO reads plist in place, so the string must stay alive and unchanged until PKCS7_sign
    // has finished.
    BIO* content = BIO_new_mem_buf(plist.data(), static_cast<int>(plist.size()));
    // Without PKCS7_DETACHED the property list travels inside the CMS, and PKCS7_BINARY keeps its
    // bytes from line-ending conversion. That is why a test can find the plain text in the result
    // and alter it.
    PKCS7* cms = PKCS7_sign(certificate, key, nullptr, content, PKCS7_BINARY);
    unsigned char* der = nullptr;
    // Because der starts as null, i2d_PKCS7 allocates the buffer. It is copied by length, since
    // DER may contain zero bytes, and then released with OPENSSL_free.
    const int length = i2d_PKCS7(cms, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    PKCS7_free(cms);
    BIO_free(content);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return out;
}

const Value kGranted =
    Value::dictionary({{"application-identifier", Value::string("TEAM123456.*")},
                       {"keychain-access-groups", Value::array({Value::string("TEAM123456.*")})}});

class AppArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        app_.contents = "";
        app_.team = "TEAM123456";
        app_.entitlements = kEntitlements;
        app_.resources = {{"Assets.car", "assets"}, {"embedded.mobileprovision", ""}};
        app_.links = {{"Default.png", "Assets.car"}};
    }
    // The span only views the bytes, so they must outlive the tree, which ends with this call.
    // Passing kNow keeps expiry checks independent of the day the tests run.
    std::vector<SignatureReport> verify(const std::string& bytes) {
        ZipTree tree(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        std::vector<SignatureReport> reports;
        reportArchive(tree, "Demo.ipa", kNow, reports);
        return reports;
    }
    // The profile goes in before ipa() builds the archive, so it belongs to the bundle as signed
    // and only the profile's own faults show up. A missing report becomes the text "no report",
    // which fails the comparison instead of dereferencing nothing.
    Problems problemsWith(const std::string& embeddedProfile) {
        app_.resources["embedded.mobileprovision"] = embeddedProfile;
        const auto reports = verify(ipa(app_));
        if (reports.empty() || !reports[0].details) return {"no report"};
        return stringsOf(reports[0].details->find("Problems"));
    }
    TestBundle app_;
};

TEST_F(AppArchive, TheBundleInsideIsVerifiedWithItsProvisioningProfile) {
    app_.resources["embedded.mobileprovision"] = profile("TEAM123456", kNow + 86400, kGranted);
    const auto reports = verify(ipa(app_));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title(), "Demo.ipa/Payload/Demo.app (arm64)");
    ASSERT_TRUE(reports[0].details);
    EXPECT_TRUE(reports[0].verified()) << reports[0].details->find("Problems");
    const Value* provisioning = reports[0].details->find("Provisioning Profile");
    ASSERT_TRUE(provisioning);
    EXPECT_EQ(*provisioning->find("Team")->asString(), "TEAM123456 (Example Ltd)");
    EXPECT_EQ(*provisioning->find("Devices")->asInteger(), 2);
    EXPECT_EQ(stringsOf(reports[0].details->find("Symbolic Links")),
              Problems{"Default.png -> Assets.car"});
}

// Each case breaks one thing, and comparing the whole list also proves that the other checks stay
// quiet.
TEST_F(AppArchive, AProfileThatDoesNotAllowTheSignatureIsNamed) {
    EXPECT_EQ(problemsWith(profile("OTHER00000", kNow + 86400, kGranted)),
              Problems{"the provisioning profile is for team OTHER00000, the signature for team "
                       "TEAM123456"});
    EXPECT_EQ(problemsWith(profile("TEAM123456", kNow - 86400, kGranted)),
              Problems{"the provisioning profile expired on 2026-11-30"});
    // The application identifier is still granted here. Only TEAM123456.shared lies outside
    // TEAM123456.other, so one entitlement is named.
    EXPECT_EQ(problemsWith(profile(
                  "TEAM123456", kNow + 86400,
                  Value::dictionary({{"application-identifier", Value::string("TEAM123456.*")},
                                     {"keychain-access-groups",
                                      Value::array({Value::string("TEAM123456.other")})}}))),
              Problems{"entitlement keychain-access-groups asks for more than the provisioning "
                       "profile grants"});
    std::string forged = profile("TEAM123456", kNow + 86400, kGranted);
    // The name occurs only in the signed content. Swapping one byte for another keeps every DER
    // length right, so the profile still parses and just the signature fails.
    const auto at = forged.find("Demo Ad Hoc");
    forged[at] = 'X';  // the signed content, changed
    EXPECT_EQ(problemsWith(forged), Problems{"the provisioning profile's signature does not hold"});
    EXPECT_EQ(problemsWith("not a profile"),
              Problems{"embedded.mobileprovision the provisioning profile is no signed property "
                       "list"});
}

TEST_F(AppArchive, AChangeInsideTheArchiveIsNamedAsInAFolder) {
    app_.resources["embedded.mobileprovision"] = profile("TEAM123456", kNow + 86400, kGranted);
    // The second argument alters the archive after signing: it replaces a sealed resource and adds
    // a file outside Demo.app. Only the resource is reported, because the seal covers the bundle
    // and not its neighbours.
    const auto reports =
        verify(ipa(app_, {{"Assets.car", "patched"}, {"/Payload/notes.txt", "beside the app"}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(stringsOf(reports[0].details->find("Problems")),
              Problems{"resource Assets.car was changed after signing"});
}

// An archive with two entries whose names the test then rewrites in place, in the local headers
// and the central directory alike, to what no archive writer would let through.
std::string renamed(const std::string& first, const std::string& second, const std::string& to) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path =
        ::testing::TempDir() + "tarnwick-renamed-" + std::to_string(::getpid()) + ".zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const std::string* name : {&first, &second})
        zip_file_add(archive, name->c_str(), zip_source_buffer(archive, "x", 1, 0), 0);
    // libzip writes the file on close, so it can be read only after this call.
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    // The new name must be as long as the old one, or the name lengths and offsets stored in the
    // zip would no longer fit. Searching on from behind the replacement lets the loop end even
    // when both names are equal.
    for (std::size_t at = bytes.find(second); at != std::string::npos;
         at = bytes.find(second, at + to.size()))
        bytes.replace(at, second.size(), to);
    return bytes;
}

TEST_F(AppArchive, AnArchiveThatReachesOutsideItselfOrRepeatsANameIsRefused) {
    // The second case pairs the file Payload/a with the folder entry Payload/a/, two different
    // strings that mean the same path.
    const struct {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {renamed("Payload/a", "Payload/b", "Payload/a"), "the archive names an entry twice"},
        {renamed("Payload/a", "Payload/bb", "Payload/a/"), "the archive names Payload/a twice"},
        {renamed("Payload/a", "Payload/../../x", "Payload/../../x"),
         "the archive names an entry outside itself: Payload/../../x"},
        {renamed("Payload/a", "Xetc/passwd", "/etc/passwd"),
         "the archive names an entry outside itself: /etc/passwd"},
        {"PK\x03\x04 but nothing more", "not a zip archive: Not a zip archive"},
    };
    // A refused archive yields a single report, with the reason in its problem field and not in a
    // "Problems" list.
    for (const auto& [bytes, problem] : cases) {
        const auto reports = verify(bytes);
        ASSERT_EQ(reports.size(), 1u) << problem;
        EXPECT_EQ(reports[0].problem, problem);
    }
    // Replacing a name with itself leaves a plain archive. Its two files and the folder Payload
    // make 3 entries, over the limit of 2, and their one byte each makes 2 bytes, over the limit
    // of 1.
    const std::string small = renamed("Payload/a", "Payload/b", "Payload/b");
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(small.data()), small.size());
    EXPECT_EQ(ZipTree(bytes, {.entries = 2}).problem(),
              "it holds more than 2 files and folders; the rest were not read");
    EXPECT_EQ(ZipTree(bytes, {.bytes = 1}).problem(),
              "its files add up to more than 1 bytes; the rest were not read");
}

TEST_F(AppArchive, AnEntryThatWouldExpandBeyondAnyCompressionIsRefused) {
    std::string bytes = renamed("Payload/a", "Payload/b", "Payload/b");
    // The uncompressed size of the first entry, in its local header and in the directory.
    for (const auto& [signature, offset] :
         {std::pair{std::string("PK\x03\x04", 4), 22}, {std::string("PK\x01\x02", 4), 24}}) {
        // The first match of either signature belongs to Payload/a, which was added first. The
        // size field lies two bytes further on in the directory because a record there has an
        // extra version field.
        const std::size_t at = bytes.find(signature) + offset;
        // Little-endian, these bytes read 0x40000000, or 1073741824, set against one stored byte.
        // The explicit length is needed because the literal starts with a zero byte.
        bytes.replace(at, 4, std::string("\x00\x00\x00\x40", 4));
    }
    EXPECT_EQ(verify(bytes).at(0).problem,
              "Payload/a would expand 1073741824 times: more than any compression gives");
}

}  // namespace
}  // namespace tarnwick
