/*
 * Follows processes from a planted device through the shared process table to the rows and details
 * shown for them. Tests fill the device's contents first and then call rebuild, since the table's
 * records reflect the device as it was at that call. Signatures come from a fixture, are laid out
 * byte by byte, or are made with OpenSSL for a chosen certificate subject. The signer checks hand
 * such wrappers straight to the reading functions, without the table.
 */
#include "process/process_table.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <fstream>

#include "foundation/property_list.hpp"
#include "process/identifiers_map.hpp"
#include "process/process_details.hpp"
#include "process/process_probe.hpp"
#include "process/signer.hpp"
#include "support/test_support.hpp"
#include "ui/process_list_table_view_controller.hpp"

namespace tarnwick {
namespace {

// The fixture is parsed on first use and kept until the program ends, so references into it stay
// valid.
const Value& signatures() {
    static const Value all = readPropertyListFile(testing::fixture("signatures/signatures.plist"));
    return all;
}
// The name must be in the fixture, as the lookups are not checked. Each call makes a new buffer,
// so two calls with one name give equal bytes at different addresses.
std::shared_ptr<const Bytes> signatureOf(const char* name) {
    return std::make_shared<const Bytes>(*signatures().find(name)->find("signature")->asData());
}

class ProcessTableTest : public testing::TarnwickTest {
  protected:
    // Creates the process or reuses the one with that pid, and sets only its identity and path.
    // Without a path the table has to find a name by other means.
    void addProcess(std::int32_t pid, std::optional<std::string> path = std::nullopt) {
        auto& p = device->contents().processes[pid];
        p.identity = "id." + std::to_string(pid);
        p.path = std::move(path);
    }
    // Rebuilds the table before reading it, so changes made to the device since the last call are
    // seen. The pids come in the table's own order.
    std::vector<std::int32_t> listedPids() {
        ProcessTable::shared().rebuild();
        std::vector<std::int32_t> pids;
        for (const auto& r : ProcessTable::shared().records)
            pids.push_back(r.pid);
        return pids;
    }
};

TEST_F(ProcessTableTest, ProbeStopsAtAWideGapOnlyOnceElevenAreListed) {
    device->contents().processListing = false;  // the phone's sandbox: pids are probed
    for (std::int32_t pid = 1; pid <= 10; ++pid)
        addProcess(pid);
    addProcess(10009);  // within 10,000 of pid 10: found
    addProcess(20011);  // more than 10,000 above 10,009 with 11 listed: never reached
    auto pids = listedPids();
    EXPECT_EQ(pids.size(), 11u);
    EXPECT_EQ(pids.back(), 10009);

    // With fewer than eleven answering, the probe runs on to the largest pid and stops there.
    device->contents().processes.erase(10009);
    // Ten processes are left, one short of eleven, so the wide gap after pid 10 does not end the
    // probe.
    device->contents().processes.erase(20011);
    addProcess(kPidMax);
    // This one exists but lies past the last pid probed, so the count stays at the ten plus
    // kPidMax.
    addProcess(kPidMax + 1);
    pids = listedPids();
    EXPECT_EQ(pids.size(), 11u);
    EXPECT_EQ(pids.back(), kPidMax);
    EXPECT_EQ(ProcessTable::shared().count, 11);
    EXPECT_EQ(ProcessTable::shared().capacity, 256);

    // Where the device lists its processes, none is left out however wide the gaps.
    device->contents().processListing = true;
    // The ten, kPidMax and kPidMax + 1: neither the gap nor the upper limit applies to a listing.
    EXPECT_EQ(listedPids().size(), 12u);
    EXPECT_EQ(listedPids().back(), kPidMax + 1);
}

TEST_F(ProcessTableTest, RowsInEachOrder) {
    const auto record = [](std::int32_t pid, std::string name, const char* signature) {
        ProcessRecord r;
        r.pid = pid;
        r.name = std::move(name);
        // Without a signature the blob stays null, which the signer text gives as "not signed".
        if (signature) r.blob = signatureOf(signature);
        return r;
    };
    // Names differ in case and repeat; one process is unsigned.
    const std::vector<ProcessRecord> records = {
        record(1, "launchd", "launchd"), record(7, "Weather", "appstore-app"),
        record(9, "sshd", nullptr), record(12, "weather", "appstore-app"),
        record(15, "amfid", "launchd")};
    // The order comes back as indices into the records, which are not moved themselves, so each
    // index is turned into its pid here.
    const auto pidsIn = [&](ProcessOrder order) {
        std::vector<std::int32_t> pids;
        for (const auto row : processRowsInOrder(records, order))
            pids.push_back(records[row].pid);
        return pids;
    };
    EXPECT_EQ(pidsIn(ProcessOrder::Pid), (std::vector<std::int32_t>{1, 7, 9, 12, 15}));
    // amfid, launchd, sshd, then both spellings of weather, which count as equal and so fall back
    // to their pids, 7 before 12.
    EXPECT_EQ(pidsIn(ProcessOrder::Name), (std::vector<std::int32_t>{15, 1, 9, 7, 12}));
    EXPECT_EQ(signerTextOfRecord(records[1]), "App Store");
    EXPECT_EQ(signerTextOfRecord(records[2]), "not signed");
    EXPECT_EQ(signerTextOfRecord(records[0]), "adhoc");
    // "adhoc", "App Store", "not signed", ignoring case; ties by pid.
    EXPECT_EQ(pidsIn(ProcessOrder::Signer), (std::vector<std::int32_t>{1, 15, 7, 12, 9}));
    EXPECT_TRUE(processRowsInOrder({}, ProcessOrder::Signer).empty());
}

TEST_F(ProcessTableTest, PathAndNameChain) {
    addProcess(1, "/sbin/launchd");
    addProcess(2);  // no path: the identifiers map, then the identity itself
    // The map is shared and is read during the rebuild, so it must be set before it.
    identifiersMap() = Value::dictionary({{"id.2", Value::string("/usr/libexec/mapped")}});
    addProcess(3);
    ProcessTable::shared().rebuild();
    const auto& records = ProcessTable::shared().records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "launchd");
    // The mapped path is treated like a real one, with its last component as the name. For pid 3
    // the identity serves as the path, and having no slash it is the name as a whole.
    EXPECT_EQ(records[1].path, "/usr/libexec/mapped");
    EXPECT_EQ(records[1].name, "mapped");
    EXPECT_EQ(records[2].path, "id.3");
    EXPECT_EQ(records[2].name, "id.3");
}

TEST_F(ProcessTableTest, DetailListInOrderWithTheSignersOfEachKind) {
    const std::pair<const char*, Value> kinds[] = {
        {"appstore-app", Value::string("App Store")},
        {"testflight-app", Value::string("TestFlight")},
        {"launchd", Value::string("adhoc")},
        {"ldid-tool", Value::string("not signed")},
        {"developer-app",
         Value::dictionary({{"UID", Value::string("K7Q2XW9HTR")},
                            {"CN", Value::string("Apple Development: Mara Lindqvist (K7Q2XW9HTR)")},
                            {"OU", Value::string("K7Q2XW9HTR")},
                            {"O", Value::string("Mara Lindqvist")},
                            {"C", Value::string("SE")}})},
    };
    // Pids rise in the order of the kinds, so that record i belongs to kind i in the comparison
    // below.
    std::int32_t pid = 1;
    for (const auto& [name, signer] : kinds) {
        auto& p = device->contents().processes[pid];
        p.identity = name;
        p.path = std::string("/bin/") + name;
        p.signature = signatureOf(name);
        p.cpuType = 0x0100000C;
        p.csStatus = 0x04000001;
        p.entitlements = "<plist><dict><key>get-task-allow</key><true/></dict></plist>";
        ++pid;
    }
    // Only the first process gets a hash, which leaves the others to show the text for a missing
    // one.
    device->contents().processes[1].cdHash = Bytes(20, 0xAB);
    ProcessTable::shared().rebuild();
    const auto& records = ProcessTable::shared().records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ProcessDetails details = detailsOfRecord(records[i]);
        // The position is looked up because the Team pair is present for some kinds only and moves
        // all that follows it by one.
        const auto at = std::find(details.keys.begin(), details.keys.end(), "Signed by");
        ASSERT_NE(at, details.keys.end());
        EXPECT_EQ(details.items[static_cast<std::size_t>(at - details.keys.begin())],
                  kinds[i].second)
            << kinds[i].first;
    }
    // Only the developer's signature has a subject to log, and its details have been asked for
    // once so far. The count must be taken before they are asked for again below.
    EXPECT_EQ(countLog("Found this signer: /UID=K7Q2XW9HTR/CN=Apple Development: Mara Lindqvist "
                       "(K7Q2XW9HTR)/OU=K7Q2XW9HTR/O=Mara Lindqvist/C=SE"),
              1);

    const ProcessDetails store = detailsOfRecord(records[0]);
    EXPECT_EQ(store.title, "appstore-app");
    EXPECT_EQ(store.keys, (std::vector<std::string>{"Ident", "Process Type", "Team", "CD SHA1 Hash",
                                                    "CD Hash Type", "Signed by", "CS Blob Flags",
                                                    "CS Process Flags", "Entitlements"}));
    EXPECT_EQ(store.items[1], Value::string("64 bit"));
    EXPECT_EQ(store.items[2], Value::string("3XQ8WLM2PA"));
    // Twenty bytes of 0xAB are written as 40 upper-case digits.
    std::string hash;
    for (int i = 0; i < 20; ++i)
        hash += "AB";
    EXPECT_EQ(store.items[3], Value::string(hash));
    EXPECT_EQ(store.items[4], Value::string("SHA256"));
    EXPECT_EQ(store.items[7],
              Value::array({Value::string("CS_VALID"), Value::string("CS_PLATFORM_BINARY")}));
    EXPECT_EQ(store.items[8], Value::dictionary({{"get-task-allow", Value::boolean(true)}}));
    // An ldid signature's directory at version 0x20400 without a team has no Team pair; nor does
    // the developer's at 0x201FF. Without a hash the hash reads "none".
    const ProcessDetails ldid = detailsOfRecord(records[3]);
    EXPECT_EQ(std::count(ldid.keys.begin(), ldid.keys.end(), "Team"), 0);
    // With no Team pair the hash is at index 2, where the store app has its team.
    EXPECT_EQ(ldid.items[2], Value::string("none"));
    const ProcessDetails developer = detailsOfRecord(records[4]);
    EXPECT_EQ(std::count(developer.keys.begin(), developer.keys.end(), "Team"), 0);
    // This app does have a Team pair, so its hash type is at index 4.
    EXPECT_EQ(detailsOfRecord(records[1]).items[4], Value::string("Truncated SHA256"));
}

// A signature whose only code directory hashes with SHA-384 (hash size 48, type 4, no pages).
Bytes sha384Signature() {
    // 88 bytes hold the fixed fields and, from offset 80, the identifier with zeros after it.
    Bytes cd(88, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            cd[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, 0xFADE0C02);
    put(4, 88);
    put(8, 0x20400);
    // The hashes would start at 88, the very end of the directory, which is valid only because
    // there are none.
    put(16, 88);
    put(20, 88 - 8);
    // The hash size, its type, and the page size as a power of two: 2^12 is 4096 bytes.
    cd[36] = 48;
    cd[37] = 4;
    cd[39] = 12;
    // Twelve bytes of header and one index entry of eight. The entry's slot at 12 stays 0, which
    // marks the code directory, so only its offset at 16 is written.
    Bytes signature(20, 0);
    const auto putAt = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            signature[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    putAt(0, 0xFADE0CC0);
    putAt(4, 20 + 88);
    putAt(8, 1);
    putAt(16, 20);
    // Appended at byte 20, where the index entry points, to give the 108 bytes stated as the total
    // length.
    signature.insert(signature.end(), cd.begin(), cd.end());
    signature[20 + 80] = 'x';  // the identifier, at offset 80 of the directory
    return signature;
}

// One signature is read along two paths, from a running process and from a file by the
// command-line tool, and both must name the hash type.
TEST_F(ProcessTableTest, ASha384DirectoryIsNamedInTheDetailsAndByCodesign) {
    const Bytes signature = sha384Signature();
    addProcess(9, "/usr/bin/x");
    device->contents().processes[9].signature = std::make_shared<const Bytes>(signature);
    ProcessTable::shared().rebuild();
    const ProcessDetails details = detailsOfRecord(ProcessTable::shared().records.at(0));
    const auto at = std::find(details.keys.begin(), details.keys.end(), "CD Hash Type");
    ASSERT_NE(at, details.keys.end());
    EXPECT_EQ(details.items[static_cast<std::size_t>(at - details.keys.begin())],
              Value::string("SHA384"));

    // The pid in the name keeps test runs at the same time from writing to one file.
    const std::string file = ::testing::TempDir() + "/sha384-signed-" + std::to_string(::getpid());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(file, std::ios::binary)
        << testing::thinMachO(0x0100000C, std::string(signature.begin(), signature.end()));
    const auto outcome =
        testing::shell(testing::quoted(TARNWICK_BINARY) + " codesign " + testing::quoted(file));
    EXPECT_NE(outcome.out.find("SHA384"), std::string::npos) << outcome.out;
}

TEST_F(ProcessTableTest, ProcessWithoutSignatureOrEntitlements) {
    addProcess(7, "/usr/bin/bash");
    // Entitlements that cannot be parsed are shown as "none", the same text as for a missing hash.
    device->contents().processes[7].entitlements = "not a property list";
    ProcessTable::shared().rebuild();
    const ProcessDetails details = detailsOfRecord(ProcessTable::shared().records[0]);
    // There is no Team pair here, so the hash is at 2, its type at 3, the signer at 4, the blob
    // flags at 5 and the entitlements at 7.
    EXPECT_EQ(details.items[1], Value::string("0x0"));  // no CPU type
    EXPECT_EQ(details.items[2], Value::string("none"));
    EXPECT_EQ(details.items[3], Value::string("none"));
    EXPECT_EQ(details.items[4], Value::string("not signed"));
    EXPECT_EQ(details.items[5], Value::array());
    EXPECT_EQ(details.items[7], Value::string("none"));
}

// Puts the 8-byte header, magic and then length, before the payload, both with the highest byte
// first. The length includes the header, so an empty payload gives 8.
Bytes wrapperAround(const std::string& payload) {
    Bytes wrapper(8 + payload.size(), 0);
    const auto length = static_cast<std::uint32_t>(wrapper.size());
    const std::uint32_t magic = 0xFADE0B01;
    for (std::size_t i = 0; i < 4; ++i) {
        wrapper[i] = static_cast<std::uint8_t>(magic >> (24 - 8 * i));
        wrapper[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    std::copy(payload.begin(), payload.end(), wrapper.begin() + 8);
    return wrapper;
}

// A CMS signature by a throw-away certificate with the given subject entries.
std::string signatureBy(const std::vector<std::pair<const char*, std::string>>& subject) {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 version 3.
    X509_set_version(cert, 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    for (const auto& [field, value] : subject) {
        // Each entry is appended as a component of its own, which keeps the given order and lets a
        // field such as OU occur twice. The first -1 takes the length up to the terminating zero.
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0);
    }
    // The certificate is its own issuer. The name is copied here, so the entries must all be in
    // place, and signing has to follow because it covers both names.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    BIO* content = BIO_new_mem_buf("code directory", -1);
    // The signed content is left out of the result, which still carries the certificate whose
    // subject the tests read.
    PKCS7* p7 =
        PKCS7_sign(cert, key, nullptr, content, PKCS7_BINARY | PKCS7_DETACHED | PKCS7_NOATTR);
    // A null pointer makes OpenSSL allocate the output, which is why it is released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(p7, &der);
    // The length is given explicitly because DER may contain zero bytes.
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    PKCS7_free(p7);
    BIO_free(content);
    X509_free(cert);
    EVP_PKEY_free(key);
    return bytes;
}

TEST_F(ProcessTableTest, SignerSubjectsAndFailures) {
    const Bytes random = wrapperAround("\x30\x82\x01\x00 this is not a signature at all");
    EXPECT_EQ(signerValue(BlobView(random)), Value::string("unknown"));
    // One unreadable signature must leave exactly one result line in the log.
    int resultLines = 0;
    for (const auto& line : logLines())
        resultLines += line.starts_with("result is ") && line.find(":  ") != std::string::npos;
    EXPECT_EQ(resultLines, 1);

    // The subject is rendered into 256 bytes: cut at 255 characters, then split.
    const Bytes longSubject = wrapperAround(signatureBy({{"C", "DE"},
                                                         {"O", std::string(60, 'o')},
                                                         {"OU", std::string(60, 'u')},
                                                         {"OU", std::string(60, 'v')},
                                                         {"CN", std::string(60, 'n')}}));
    const auto subject = signerOfCert(BlobView(longSubject));
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->size(), 255u);
    const Value parts = signerValue(BlobView(longSubject));
    EXPECT_EQ(*parts.find("OU")->asString(), std::string(60, 'v'));  // the later one
    // Before the name's value stand "/C=DE" with 5 characters, "/O=" and 60 letters with 63, and
    // two OU entries with 64 each, 196 together. "/CN=" takes 4 more, so 55 of the 60 letters fit
    // into 255.
    EXPECT_EQ(*parts.find("CN")->asString(), std::string(255 - 196 - 4, 'n'));

    EXPECT_EQ(subjectParts({{"C", "DE"}, {"O", "Example"}, {"CN", "Dev"}}),
              Value::dictionary({{"C", Value::string("DE")},
                                 {"O", Value::string("Example")},
                                 {"CN", Value::string("Dev")}}));
    // An equals sign inside a value does not split it, and of two entries for one field the later
    // wins.
    EXPECT_EQ(subjectParts({{"CN", "a=b"}, {"CN", "c"}}),
              Value::dictionary({{"CN", Value::string("c")}}));

    // Text inside one entry never poses as another: not as a signer, not as the store.
    const std::pair<std::vector<std::pair<const char*, std::string>>, Value> forged[] = {
        {{{"C", "DE"}, {"O", "/CN=Forged Signer"}},
         Value::dictionary(
             {{"C", Value::string("DE")}, {"O", Value::string("/CN=Forged Signer")}})},
        {{{"C", "US"}, {"O", "Apple Inc./CN=Apple iPhone OS Application Signing"}},
         Value::dictionary(
             {{"C", Value::string("US")},
              {"O", Value::string("Apple Inc./CN=Apple iPhone OS Application Signing")}})},
        {{{"CN", "x=y"}}, Value::dictionary({{"CN", Value::string("x=y")}})},
    };
    // Each subject passes through a real certificate and signature, so the whole way from bytes to
    // signer is tested.
    for (const auto& [entries, expected] : forged) {
        const Bytes wrapper = wrapperAround(signatureBy(entries));
        EXPECT_EQ(signerValue(BlobView(wrapper)), expected);
    }

    // Length fields that do not fit the copy are never followed.
    for (const std::uint8_t length : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{200}}) {
        Bytes bad = random;
        // With the upper three bytes cleared, the last one alone is the length: 0 and 7 are less
        // than the header, and 200 is more than the copy holds.
        bad[4] = bad[5] = bad[6] = 0;
        bad[7] = length;
        EXPECT_EQ(signerValue(BlobView(bad)), Value::string("unknown")) << int{length};
    }
    // A correct header with nothing after it means "adhoc", whereas a length that cannot be right
    // gives "unknown".
    Bytes empty = wrapperAround("");
    EXPECT_EQ(signerValue(BlobView(empty)), Value::string("adhoc"));
}

// Many processes of one program carry one signature; the table holds it once.
TEST_F(ProcessTableTest, ProcessesWithOneSignatureShareOneCopy) {
    for (std::int32_t pid : {1, 2, 3}) {
        addProcess(pid);
        // Processes 1 and 2 get separate buffers with the same bytes, so the table can only share
        // them by comparing contents, not addresses.
        device->contents().processes[pid].signature =
            signatureOf(pid == 3 ? "ldid-tool" : "launchd");
    }
    ProcessTable::shared().rebuild();
    const auto& records = ProcessTable::shared().records;
    ASSERT_EQ(records.size(), 3u);
    // Two null pointers would also compare equal, so the blobs must be known to exist before their
    // addresses are compared.
    ASSERT_TRUE(records[0].blob && records[2].blob);
    EXPECT_EQ(records[0].blob.get(), records[1].blob.get());
    // A different signature must keep its own copy.
    EXPECT_NE(records[0].blob.get(), records[2].blob.get());
}

}  // namespace
}  // namespace tarnwick
