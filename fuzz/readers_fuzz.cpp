// One fuzz target over every reader of outside bytes: the property-list layer (with the XML
// check's count of nesting held against what libplist builds, the direct reading of binary files
// against libplist's, and XML's texts read back as the bytes they were written from), the snapshot
// reader and the resource-seal reader on whatever parses, the code-signature readers with the
// signer, the code-requirement and DER entitlement readers, the provisioning-profile reader,
// the Mach-O reader with each slice's signature details, and the app-archive reader with the
// bundle checks over what it lists, all on the same bytes. A resource seal that reads is also
// matched, rules and all, against its own paths; a dictionary is checked as a profile's
// grants against itself as the signature's entitlements; hashing spends from a small budget. The
// live host's cache files are read back from the same bytes as a later run reads them, its
// authentication files are parsed as PAM, sudoers, sshd, polkit and doas files, its environment
// files for the loader's variables, and what an intruder with root shapes (ELF headers, socket
// dumps and tables, environments, account files, mount tables) is read as Tarnwick reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/covering_mounts.hpp"
#include "foundation/crypto_library.hpp"
#include "foundation/elf_links.hpp"
#include "foundation/log.hpp"
#include "foundation/macho.hpp"
#include "foundation/property_list.hpp"
#include "foundation/xml_plist_check.hpp"
#include "foundation/xml_text.hpp"
#include "foundation/zip_tree.hpp"
#include "platform/linux/access/access_parsers.hpp"
#include "platform/linux/access/account_views.hpp"
#include "platform/linux/access/grant_parsers.hpp"
#include "platform/linux/network/socket_views.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"
#include "platform/linux/packages/package_records.hpp"
#include "platform/linux/processes/loader_environment.hpp"
#include "platform/linux/processes/running_code_parsers.hpp"
#include "platform/linux/startup/environment_parsers.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "process/code_signature.hpp"
#include "process/signer.hpp"
#include "signing/app_archive.hpp"
#include "signing/code_requirement.hpp"
#include "signing/der_entitlements.hpp"
#include "signing/file_signature.hpp"
#include "signing/provisioning_profile.hpp"
#include "signing/resource_seal.hpp"
#include "signing/verification_budget.hpp"

namespace {

// A seal's own paths as a tree of files that cannot be opened: each path meets the rules.
class SealedPaths : public tarnwick::FileTree {
  public:
    explicit SealedPaths(const tarnwick::ResourceSeal& seal) : FileTree(tarnwick::TreeLimits{}) {
        for (const auto& [path, item] : seal.items)
            add(path, tarnwick::TreeEntry{});
    }
    std::unique_ptr<tarnwick::MachOSource> open(const std::string&, std::string& problem) override {
        problem = "is not there";
        return nullptr;
    }
};

// How deep a value's deepest part lies: the value itself 0, an item of a list 1. Iterative, as
// deep as libplist builds.
std::size_t nesting(const tarnwick::Value& top) {
    std::size_t deepest = 0;
    std::vector<std::pair<const tarnwick::Value*, std::size_t>> open{{&top, 0}};
    while (!open.empty()) {
        const auto [value, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        if (const auto* items = value->asArray()) {
            for (const auto& item : *items)
                open.emplace_back(&item, depth + 1);
        } else if (const auto* entries = value->asDictionary()) {
            for (const auto& [key, item] : *entries)
                open.emplace_back(&item, depth + 1);
        }
    }
    return deepest;
}

// The XML check's promise, with a bound the fuzzer can reach: what it passes, libplist builds
// no deeper.
void checkXmlNesting(std::string_view bytes) {
    constexpr int kBound = 6;
    if (bytes.starts_with("bplist") || tarnwick::xmlPropertyListProblem(bytes, kBound)) return;
    try {
        if (nesting(tarnwick::parsePropertyList(bytes)) > kBound) __builtin_trap();
    } catch (const tarnwick::PropertyListError&) {
    }
}

// Equal values, a NaN equal to a NaN of the same bits.
bool same(const tarnwick::Value& a, const tarnwick::Value& b) {
    if (a.kind() != b.kind()) return false;
    if (const auto* x = a.asReal()) return std::memcmp(x, b.asReal(), sizeof(double)) == 0;
    if (const auto* items = a.asArray()) {
        const auto& others = *b.asArray();
        if (items->size() != others.size()) return false;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (!same((*items)[i], others[i])) return false;
        }
        return true;
    }
    if (const auto* entries = a.asDictionary()) {
        const auto& others = *b.asDictionary();
        if (entries->size() != others.size()) return false;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            if ((*entries)[i].first != others[i].first ||
                !same((*entries)[i].second, others[i].second))
                return false;
        }
        return true;
    }
    return a == b;
}

// A binary file read directly must come out as libplist's own tree gives it, or be refused by
// both.
void checkDirectBinaryReading(std::string_view bytes) {
    if (!bytes.starts_with("bplist00")) return;
    std::optional<tarnwick::Value> direct, reference;
    try {
        direct = tarnwick::parsePropertyList(bytes);
    } catch (const tarnwick::PropertyListError&) {
    }
    try {
        reference = tarnwick::parsePropertyListThroughLibplist(bytes);
    } catch (const tarnwick::PropertyListError&) {
    }
    if (direct.has_value() != reference.has_value() || (direct && !same(*direct, *reference)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const VerificationBudget budget(64u << 20);
    const BlobView blob(data, size);
    const CryptoLibrary* crypto = CryptoLibrary::get();
    checkXmlNesting(bytes);
    checkDirectBinaryReading(bytes);
    // Any bytes as an XML text come back as they were.
    if (tarnwick::textFromXml(tarnwick::xmlSafeText(bytes)) != bytes) __builtin_trap();
    try {
        const Value value = parsePropertyList(bytes);
        std::string sealProblem;
        const auto seal = readResourceSeal(value, sealProblem);
        if (seal && crypto) {
            SealedPaths files(*seal);
            (void)resourceSealProblems(
                files, "", *seal, {}, [](const std::string&) { return std::vector<std::string>(); },
                *crypto);
        }
        if (value.asDictionary()) {
            ProvisioningProfile granted;
            granted.entitlements = value;
            (void)provisioningProblems(granted, "", &value, 0);
        }
        try {
            SnapshotDevice device(value);  // no folder: a named file is refused, never opened
            (void)device.fileType("/var/jb/x", true);
            (void)device.processIds();
        } catch (const SnapshotError&) {
        }
    } catch (const PropertyListError&) {
    }
    if (const auto directory = findCodeDirectory(blob)) {
        (void)codeDirectoryFields(*directory);
        (void)teamIdentifierOfCodeDirectory(*directory);
    }
    (void)signerValue(findSignatureWrapper(blob));
    std::string problem;
    (void)requirementText(blob, problem);
    (void)requirementSetText(blob, problem);
    (void)derDictionary(blob, problem);
    if (const auto macho = readMachO(blob, problem)) {
        for (const auto& slice : macho->slices) {
            if (slice.signature) (void)fileSignatureDetails(*slice.signature, slice.cpuType);
        }
    }
    if (crypto) (void)readProvisioningProfile(bytes, *crypto, problem);
    if (const auto records = parsePackageRecords(bytes)) {
        for (const auto& record : *records) {
            for (std::size_t i = 0; i < record.listedCount(); ++i)
                (void)record.listedHash(i);
            eachRecordedDigest(record.digests, [](std::string_view, std::string_view) {});
        }
    }
    (void)parseDigestCache(bytes);
    // The live host's authentication files: PAM stacks, sudoers, sshd's configuration.
    (void)linux_text::pamAuthLines(bytes);
    (void)linux_text::pamIncludes(bytes);
    (void)linux_text::everyCommandGrants(bytes);
    (void)linux_text::passwordlessDefaults(bytes);
    (void)linux_text::sudoIncludes(bytes);
    (void)linux_text::sshdArguments(bytes, "Include");
    (void)linux_text::emptyPasswordLines(bytes);
    // The grants without a password and the environments the system builds, as written there.
    (void)linux_text::polkitGrants(bytes);
    (void)linux_text::pklaGrants(bytes);
    (void)linux_text::doasGrants(bytes);
    for (const auto syntax :
         {linux_text::EnvironmentSyntax::Assignments, linux_text::EnvironmentSyntax::PamEnv}) {
        for (const auto& setting : linux_text::loaderSettings(bytes, syntax))
            (void)linux_text::loaderSettingPaths(setting.command);
    }
    (void)linux_text::unitLoaderSettings(bytes);
    (void)linux_text::managerLoaderSettings(bytes);
    (void)linux_text::unitEnvironmentFiles(bytes);
    // What an intruder with root can shape: a mapped file's ELF headers, a socket dump's answer,
    // a socket table, an environment, the account files and the mount table.
    (void)readElfLinks([&](std::uint64_t offset, void* buffer, std::size_t length) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(buffer, data + offset, length);
        return true;
    });
    std::vector<linux_text::ViewedSocket> dumped;
    (void)linux_text::addDumpedSockets(bytes, "tcp", dumped);
    (void)linux_text::tableSockets(bytes, "tcp");
    linux_text::LoaderEntryScan environment;
    environment.feed(bytes);
    (void)linux_text::loaderVariables(environment.entries());
    const std::string_view half = bytes.substr(0, size / 2), rest = bytes.substr(size / 2);
    (void)linux_text::namesOnlyInShadow(half, rest);
    (void)linux_text::membersOnlyInGroups(half, rest, half);
    (void)coveringMountLines(linux_text::mounts(bytes));
    // The archive reader on the bytes as an in-memory zip, and every check of what it lists.
    ZipTree archive(blob);
    std::vector<SignatureReport> reports;
    reportArchive(archive, "fuzz.ipa", 0, reports);
    return 0;
}
