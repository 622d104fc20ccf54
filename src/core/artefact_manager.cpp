/*
 * Keeps the registered facts in two maps by uuid, one for each usage. Registrations may be
 * deferred: they wait in a list that complete() runs, and the lookups and counts go through it
 * first so that they see those facts too.
 */
#include "core/artefact_manager.hpp"

#include <utility>

#include "core/fact_evaluation.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {

ArtefactManager& ArtefactManager::instance() {
    return processWide<ArtefactManager>();
}

ArtefactManager::Map* ArtefactManager::mapForUsage(int usage) {
    if (usage == kJailbreakUsage) return &artefacts_jb;
    if (usage == kAnomalyUsage) return &artefacts_info;
    return nullptr;
}

// An unknown usage or a null fact is ignored. A second fact with the same uuid under one usage
// replaces the first.
void ArtefactManager::registerArtefact(const std::shared_ptr<Artefact>& artefact, int usage) {
    Map* map = instance().mapForUsage(usage);
    if (!map || !artefact) return;
    (*map)[artefact->uuid().value_or("")] = artefact;
}

void ArtefactManager::registerArtefact(const std::shared_ptr<Artefact>& artefact) {
    registerArtefact(artefact, kJailbreakUsage);
}

// One added after an earlier lookup is not lost: it runs at the next call of complete().
void ArtefactManager::registerWhenFirstAsked(std::function<void()> registration) {
    instance().waiting_.push_back(std::move(registration));
}

// Because the list is emptied before the loop, a registration that asks the registry finds nothing
// waiting and does not start the run again.
ArtefactManager& ArtefactManager::complete() {
    // Taken first: a registration registers facts, and may ask the registry itself.
    for (const auto& registration : std::exchange(waiting_, {}))
        registration();
    return *this;
}

std::shared_ptr<Artefact> ArtefactManager::getArtefact(std::string_view identifier) {
    ArtefactManager& manager = instance().complete();
    // The jailbreak map comes first, so its fact wins when both hold the identifier.
    for (const Map* map : {&manager.artefacts_jb, &manager.artefacts_info}) {
        if (const auto it = map->find(identifier); it != map->end()) return it->second;
    }
    return nullptr;
}

bool ArtefactManager::getFactForArtefact(std::string_view identifier) {
    // During an evaluation the answer comes from its row, without asking the fact again. An
    // identifier that has no row, or no registered fact below, answers false.
    if (const FactEvaluation* evaluation = FactEvaluation::current()) {
        const auto row = evaluation->row(identifier);
        // A failure the known-good recording showed as well counts for no verdict.
        return row && (row->fact || row->accepted);
    }
    const auto artefact = getArtefact(identifier);
    return artefact && artefact->getFact();
}

const ArtefactManager::Map* ArtefactManager::getAllArtefactsForUsage(int usage) {
    return instance().complete().mapForUsage(usage);
}

const ArtefactManager::Map& ArtefactManager::getAllArtefacts() {
    return instance().complete().artefacts_jb;
}

std::int32_t ArtefactManager::numberOfArtefactsForUsage(int usage) {
    complete();
    const Map* map = usage == kJailbreakUsage ? &artefacts_jb
                     : usage == kAnomalyUsage ? &artefacts_info
                                              : nullptr;
    return map ? static_cast<std::int32_t>(map->size()) : 0;
}

}  // namespace tarnwick
