/*
 * Looks for certificates in the system's trust store that no package accounts for. getFact takes
 * the device's list and drops the entries whose target is a stock file or belongs to a package.
 * The others, and those that could not be examined, become lines for verdictFromLines.
 */
#include "checks/trust_store_artefact.hpp"

#include <algorithm>

#include "checks/not_examined.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("TrustStoreArtefact", &TrustStoreArtefact::load);

// Files a stock system makes in the store without a package listing them: the bundle that
// update-ca-certificates writes from the store, and the ssl-cert package's own host
// certificate, which its make-ssl-cert writes at installation.
constexpr std::string_view kStockFiles[] = {"/etc/ssl/certs/ca-certificates.crt",
                                            "/etc/ssl/certs/ssl-cert-snakeoil.pem"};

}  // namespace

TrustStoreArtefact::TrustStoreArtefact()
    : FixedArtefact({"vexmoor.artefact.truststore",
                     "Every trusted certificate comes from a package",
                     "Found trusted certificate that no package installed", 626, kLinuxProfile}) {}

void TrustStoreArtefact::load() {
    addArtefactToRegistry(std::make_shared<TrustStoreArtefact>(), kAnomalyUsage);
}

bool TrustStoreArtefact::getFact() {
    if (notApplicable()) return true;
    const auto certificates = currentDevice().trustedCertificates();
    // A store that could not be listed is reported with its reason, so that it is not mistaken for
    // an empty one, which yields no lines.
    if (!certificates)
        return verdictFromLines(unansweredLines("the trust store", certificates.why()));
    std::vector<std::string> lines;
    for (const auto& c : *certificates) {
        if (!c.notExamined.empty()) {
            lines.push_back(notExaminedLine(c.notExamined, c.path));
            continue;
        }
        // The target is looked up, not the path, so an entry whose path no package lists is still
        // cleared when its target is packaged. The stock names are compared first, which spares
        // them the package lookup.
        if (std::find(std::begin(kStockFiles), std::end(kStockFiles), c.target) !=
                std::end(kStockFiles) ||
            currentDevice().packageOfFile(c.target))
            continue;
        // The target is added in brackets only where it differs from the path, to show which file
        // was judged.
        lines.push_back(c.target == c.path
                            ? format("Trusted certificate that no package installed: %s", c.path)
                            : format("Trusted certificate that no package installed: %s (%s)",
                                     c.path, c.target));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
