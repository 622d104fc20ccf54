/*
 * Holds what facts have in common: their evidence lines and unread notes, guarded by one lock, and
 * their ties to the current profile. The profile decides both which facts are registered and, by
 * uuid, which do not apply.
 */
#include "core/artefact.hpp"

#include <algorithm>
#include <typeinfo>

#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/log.hpp"

namespace tarnwick {

std::string Artefact::description() const {
    return defaultDescription(classNameOf(typeid(*this)), this);
}

// Returns a copy, so a caller can go through the lines while another thread replaces them.
DetailLines Artefact::details() {
    std::lock_guard guard(detailsLock_);
    return details_;
}

void Artefact::setDetails(DetailLines details) {
    std::lock_guard guard(detailsLock_);
    details_ = std::move(details);
}

std::optional<std::string> Artefact::notExamined() {
    std::lock_guard guard(detailsLock_);
    return notExamined_;
}

void Artefact::setNotExamined(std::optional<std::string> reason) {
    std::lock_guard guard(detailsLock_);
    notExamined_ = std::move(reason);
}

std::optional<std::string> Artefact::notApplicableReason() {
    const auto& reasons = currentProfile().notApplicable;
    const auto it = reasons.find(uuid().value_or(""));
    if (it == reasons.end()) return std::nullopt;
    return it->second;
}

// More than a test: when the fact does not apply, its reason replaces whatever details were there.
bool Artefact::notApplicable() {
    auto reason = notApplicableReason();
    if (!reason) return false;
    setDetails(std::vector<std::string>{std::move(*reason)});
    return true;
}

// The profile is compared once, at registration; a fact turned away here is not kept for later.
void Artefact::addArtefactToRegistry(const std::shared_ptr<Artefact>& artefact, int usage) {
    const auto profiles = artefact->profiles();
    if (!profiles.empty() &&
        std::find(profiles.begin(), profiles.end(), currentProfile().name) == profiles.end())
        return;
    // A thousand facts register as the program starts: their descriptions (a demangled class
    // name each) are made only for a log that keeps them.
    if (Log::enabled()) NSLog("Adding Artefact: %@ for %d", artefact->description(), usage);
    ArtefactManager::registerArtefact(artefact, usage);
}

void Artefact::addArtefactToRegistry(const std::shared_ptr<Artefact>& artefact) {
    addArtefactToRegistry(artefact, kJailbreakUsage);
}

}  // namespace tarnwick
