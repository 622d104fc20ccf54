/*
 * Names the jailbreak by trying the property-list definitions first and the registered JailBreak
 * objects after them, ending at the first match. Both routes ask the artefact registry for facts,
 * and one FactEvaluation spans the whole verdict so that they share its results. JBDetectorManager
 * merely forwards to this search.
 */
#include "core/jail_break_manager.hpp"

#include <algorithm>

#include "core/fact_evaluation.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/format.hpp"
#include "foundation/log.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {

JailBreakManager& JailBreakManager::instance() {
    return processWide<JailBreakManager>();
}

void JailBreakManager::registerJailBreak(const std::shared_ptr<JailBreak>& jailBreak) {
    if (jailBreak) jailBreaks[jailBreak->uuid().value_or("")] = jailBreak;
}

bool JailBreakManager::checkForGenericJB(const Value& definition) {
    const Value* title = definition.find("Title");
    NSLog("Testing for %@",
          title && title->asString() ? std::optional(*title->asString()) : std::nullopt);
    std::vector<std::string> identifiers = stringsOf(definition.find("Artefacts"));
    for (const auto& path : stringsOf(definition.find("Files"))) {
        // The fact states that the file is absent, so it fails when the file exists. That lets
        // files join the artefacts in one list whose facts must all fail: if /a is missing, its
        // fact is true and the definition is rejected.
        identifiers.push_back(format("vexmoor.artefact.fileDoesNotExists.%@", path));
    }
    for (const auto& identifier : identifiers) {
        if (ArtefactManager::getFactForArtefact(identifier)) {
            NSLog("Fact %@ is True but should be False.", identifier);
            return false;
        }
    }
    // A kit known by its traces (an auditor's list of its files and folders): any one present
    // names it.
    const auto traces = stringsOf(definition.find("AnyOf"));
    // Without traces the facts above decide alone, so a definition that lists no artefacts, files
    // or traces matches.
    if (traces.empty()) return true;
    for (const auto& path : traces) {
        // A false answer means the trace is present. An unregistered path also answers false, so
        // this relies on FileExistsArtefact::load having registered the definitions' paths
        // beforehand.
        if (!ArtefactManager::getFactForArtefact(
                format("vexmoor.artefact.fileDoesNotExists.%@", path)))
            return true;
    }
    return false;
}

std::string JailBreakManager::getJailBreakName() {
    // This must stay alive until the function returns: facts named by several definitions, or
    // asked again by checkForJB, are then evaluated once.
    const FactEvaluation evaluation;
    if (const auto definitions =
            Bundle::main().dictionaryForResource(currentProfile().jailBreakDefinitions, "plist")) {
        for (const auto& [key, definition] : *definitions->asDictionary()) {
            if (!checkForGenericJB(definition)) continue;
            const Value* title = definition.find("Title");
            // A match without a textual title still ends the search, with an empty name.
            return title && title->asString() ? *title->asString() : "";
        }
    }
    std::vector<std::shared_ptr<JailBreak>> ordered;
    for (const auto& [identifier, jailBreak] : jailBreaks)
        ordered.push_back(jailBreak);
    // The map yields jailbreaks by uuid, and the stable sort keeps that order among equal numbers,
    // so the verdict does not depend on the order of registration.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->orderNr() < b->orderNr(); });
    for (const auto& jailBreak : ordered) {
        if (jailBreak->checkForJB()) return jailBreak->title().value_or("");
    }
    return kNoJailbreakFound;
}

JBDetectorManager::JBDetectorManager()
    : jailBreakManager_(JailBreakManager::instance()),
      artefactManager_(ArtefactManager::instance()) {}

std::string JBDetectorManager::getJailbreakName() {
    return jailBreakManager_.getJailBreakName();
}

}  // namespace tarnwick
