/*
 * Tries to create a child process through the platform layer and passes the fact only when that
 * fails.
 */
#include "checks/fork_artefact.hpp"

#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("ForkArtefact", &ForkArtefact::load);
}  // namespace

ForkArtefact::ForkArtefact()
    : FixedArtefact({"vexmoor.artefact.fork", "Fork disallowed", "Fork is allowed", 601}) {}

void ForkArtefact::load() {
    addArtefactToRegistry(std::make_shared<ForkArtefact>(), kJailbreakUsage);
}

bool ForkArtefact::getFact() {
    if (notApplicable()) return true;
    // A negative result means no child was made; zero or more fails the fact.
    return darwin::forkAndReap() < 0;
}

}  // namespace tarnwick
