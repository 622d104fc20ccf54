#include "core/artefact.hpp"

#include <typeinfo>

#include "core/artefact_manager.hpp"
#include "foundation/format.hpp"
#include "foundation/log.hpp"

namespace tarnwick {

std::string Artefact::description() const {
    return defaultDescription(classNameOf(typeid(*this)), this);
}

DetailLines Artefact::details() {
    std::lock_guard guard(detailsLock_);
    return details_;
}

void Artefact::setDetails(DetailLines details) {
    std::lock_guard guard(detailsLock_);
    details_ = std::move(details);
}

void Artefact::addArtefactToRegistry(const std::shared_ptr<Artefact>& artefact, int usage) {
    NSLog("Adding Artefact: %@ for %d", artefact->description(), usage);
    ArtefactManager::registerArtefact(artefact, usage);
}

void Artefact::addArtefactToRegistry(const std::shared_ptr<Artefact>& artefact) {
    addArtefactToRegistry(artefact, kJailbreakUsage);
}

}  // namespace tarnwick
