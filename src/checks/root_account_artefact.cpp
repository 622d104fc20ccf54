#include "checks/root_account_artefact.hpp"

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/host_integrity.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("RootAccountArtefact", &RootAccountArtefact::load);

}  // namespace

RootAccountArtefact::RootAccountArtefact()
    : FixedArtefact({"vexmoor.artefact.rootaccount", "No extra root or open account found",
                     "Found extra root or open account", 606, kLinuxProfile}) {}

void RootAccountArtefact::load() {
    addArtefactToRegistry(std::make_shared<RootAccountArtefact>(), kJailbreakUsage);
}

bool RootAccountArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const auto& account : accounts().value_or(std::vector<Account>{})) {
        if (account.user == 0 && account.name != "root")
            lines.push_back(format("Extra root account: %s has user id 0", account.name));
        if (account.password == Account::Password::Empty)
            lines.push_back(format("Open account: %s has an empty password field", account.name));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
