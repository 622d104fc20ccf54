// One fuzz target over every reader of outside bytes: the property-list layer, the snapshot
// reader and the resource-seal reader on whatever parses, the code-signature readers with the
// signer, the code-requirement and DER entitlement readers, the provisioning-profile reader,
// the Mach-O reader with each slice's signature details, and the app-archive reader with the
// bundle checks over what it lists, all on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/crypto_library.hpp"
#include "foundation/log.hpp"
#include "foundation/macho.hpp"
#include "foundation/property_list.hpp"
#include "foundation/zip_tree.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "process/code_signature.hpp"
#include "process/signer.hpp"
#include "signing/app_archive.hpp"
#include "signing/code_requirement.hpp"
#include "signing/der_entitlements.hpp"
#include "signing/file_signature.hpp"
#include "signing/provisioning_profile.hpp"
#include "signing/resource_seal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const Value value = parsePropertyList(bytes);
        std::string sealProblem;
        (void)readResourceSeal(value, sealProblem);
        try {
            SnapshotDevice device(value);  // no folder: a named file is refused, never opened
            (void)device.fileType("/var/jb/x", true);
            (void)device.processIds();
        } catch (const SnapshotError&) {
        }
    } catch (const PropertyListError&) {
    }
    const BlobView blob(data, size);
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
    if (const CryptoLibrary* crypto = CryptoLibrary::get())
        (void)readProvisioningProfile(bytes, *crypto, problem);
    // The archive reader on the bytes as an in-memory zip, and every check of what it lists.
    ZipTree archive(blob);
    std::vector<SignatureReport> reports;
    reportArchive(archive, "fuzz.ipa", 0, reports);
    return 0;
}
