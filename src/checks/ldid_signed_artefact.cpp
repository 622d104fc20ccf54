#include "checks/ldid_signed_artefact.hpp"

#include "checks/changed_code_rule.hpp"
#include "checks/offender_name.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signature.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("LDIDSignedArtefact", &LDIDSignedArtefact::load);

// A signature carries a certificate when its CMS wrapper holds a payload. The system's own
// programs are signed ad hoc and vouched for by the kernel's trust cache, which marks them as
// platform binaries; any other process signed without a certificate was signed by hand.
bool isFakeSigned(std::int32_t pid, const Bytes& blob) {
    const BlobView superBlob(blob);
    if (!findCodeDirectory(superBlob)) return false;
    if (const auto wrapper = findSignatureWrapper(superBlob)) {
        const auto payload = signatureWrapperPayload(*wrapper);
        if (payload && !payload->empty()) return false;
    }
    return !(csStatusOfPid(pid) & CS_PLATFORM_BINARY);
}

}  // namespace

LDIDSignedArtefact::LDIDSignedArtefact()
    : FixedArtefact({"vexmoor.artefact.ldidsigned", "No fake signed application found",
                     "Found fake signed application", 601}) {}

void LDIDSignedArtefact::load() {
    addArtefactToRegistry(std::make_shared<LDIDSignedArtefact>(), kJailbreakUsage);
}

bool LDIDSignedArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        // A host without code signatures vouches for a program by its package's digest.
        if (const auto provenance = currentDevice().provenance(pid)) {
            if (auto line = changedProgramLine(pid, *provenance)) lines.push_back(std::move(*line));
            continue;
        }
        // A process whose signature cannot be read is passed over.
        const auto blob = csBlobOfPid(pid);
        if (!blob || !isFakeSigned(pid, *blob)) continue;
        lines.push_back(format("Fake signed: %s", displayNameOfPid(pid)));
    }
    for (auto& line : changedLibraryLines())
        lines.push_back(std::move(line));
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
