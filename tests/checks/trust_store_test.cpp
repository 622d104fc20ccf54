/*
 * Judges a host's store of trusted certificates by whether a package stands behind each entry.
 * SetUp() fills the fixture's device with a stock store that must hold, and each test then alters
 * that store and asks for the verdict and its lines through judged(). The last test records the
 * device, replays it and also feeds it an incomplete entry, which the snapshot has to refuse.
 */
#include <gtest/gtest.h>

#include "checks/trust_store_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/snapshot/trace_table.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class TrustStoreTest : public testing::TarnwickTest {
  protected:
    // The base class comes first, because the lines after it use the device without creating it
    // here.
    void SetUp() override {
        TarnwickTest::SetUp();
        setCurrentProfile(Profile::linuxHost());
        load({&TrustStoreArtefact::load});
        // The package is recorded for the file under /usr/share, not for the name in
        // /etc/ssl/certs. The first entry below can therefore pass only if the check looks up the
        // file that the name leads to.
        device->contents().packages["/usr/share/ca-certificates/mozilla/ISRG_Root_X1.crt"] =
            "ca-certificates";
        // An entry holds its name in the store, the file it leads to and a reason if it was not
        // read. Only the first has a package; the bundle and the snakeoil certificate have none
        // and must pass all the same.
        device->contents().trustedCertificates = std::vector<TrustedCertificate>{
            // What update-ca-certificates makes of a packaged certificate, and the stock files.
            {"/etc/ssl/certs/ISRG_Root_X1.pem",
             "/usr/share/ca-certificates/mozilla/ISRG_Root_X1.crt",
             {}},
            {"/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs/ca-certificates.crt", {}},
            {"/etc/ssl/certs/ssl-cert-snakeoil.pem", "/etc/ssl/certs/ssl-cert-snakeoil.pem", {}},
        };
    }
    // Returns the device's own list, so a push_back changes what the check reads. It must not be
    // called after the list has been reset, as there is then nothing to refer to.
    std::vector<TrustedCertificate>& store() { return *device->contents().trustedCertificates; }
    // Gives verdict and lines together, so that one comparison covers both. A test may change the
    // store between two calls, as the first one does.
    std::pair<bool, DetailLines> judged() {
        const auto fact = ArtefactManager::getArtefact("vexmoor.artefact.truststore");
        EXPECT_NE(fact, nullptr);
        const bool holds = fact->getFact();
        return {holds, fact->details()};
    }
};

TEST_F(TrustStoreTest, AStockStoreHolds) {
    EXPECT_TRUE(judged().first);
    // With no list at all on this device the fact still holds, unlike a Linux recording that lacks
    // the key, which is reported as not examined.
    device->contents().trustedCertificates.reset();
    EXPECT_TRUE(judged().first);
}

TEST_F(TrustStoreTest, CertificatesNoPackageInstalledAreNamedByTheirStoreNameAndFile) {
    // Name and file are the same here, so the path is printed once. The next entry differs in the
    // two and gets its file in brackets.
    store().push_back({"/usr/local/share/ca-certificates/corp/proxy.crt",
                       "/usr/local/share/ca-certificates/corp/proxy.crt",
                       {}});
    // Lies in the folder packaged certificates come from, but no package is recorded for this
    // file. The place alone must not be enough to pass.
    store().push_back(
        {"/etc/ssl/certs/Extra.pem", "/usr/share/ca-certificates/extra/Extra.crt", {}});
    // An entry that could not be read has no file, only a reason. It is listed with that reason
    // instead of being called unpackaged.
    store().push_back({"/etc/ssl/certs/java", {}, "on a user-space file system"});
    EXPECT_EQ(
        judged(),
        std::make_pair(
            false, DetailLines(std::vector<std::string>{
                       "Trusted certificate that no package installed: "
                       "/usr/local/share/ca-certificates/corp/proxy.crt",
                       "Trusted certificate that no package installed: /etc/ssl/certs/Extra.pem "
                       "(/usr/share/ca-certificates/extra/Extra.crt)",
                       "on a user-space file system, not read: /etc/ssl/certs/java"})));
}

TEST_F(TrustStoreTest, ARecordingReplaysTheStoreWithItsPackages) {
    // The package has to be written along with the certificate: without it, the replayed store
    // would show the packaged file as one that nobody installed.
    const Value recorded = testing::recordAsTheCommandDoes("linux");
    EXPECT_EQ(*recorded.find("packages")
                   ->find("/usr/share/ca-certificates/mozilla/ISRG_Root_X1.crt")
                   ->asString(),
              "ca-certificates");
    // From here on the answers come from the recording alone, and the verdict must be the same as
    // for the device it was made from.
    setCurrentDevice(std::make_shared<SnapshotDevice>(recorded));
    EXPECT_TRUE(judged().first);
    EXPECT_EQ(currentDevice().trustedCertificates()->size(), 3u);
    Value broken = recorded;
    // An entry with only its path is refused when the device is built, so a damaged recording ends
    // in an error and not in a store that seems to hold.
    broken.set("trustedCertificates",
               Value::array({Value::dictionary({{"path", Value::string("/etc/ssl/certs/x")}})}));
    EXPECT_THROW(SnapshotDevice{broken}, SnapshotError);
}

}  // namespace
}  // namespace tarnwick
