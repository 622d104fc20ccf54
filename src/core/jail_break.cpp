/*
 * Decides whether a particular jailbreak is present by asking the artefact registry for facts. The
 * general check needs its positive tests to hold and its negative tests to fail, and stops at the
 * first that disagrees. The custom check instead takes a single failing fact as enough. Both only
 * read facts; JailBreakManager chooses the order in which the registered objects are asked.
 */
#include "core/jail_break.hpp"

#include "core/artefact_manager.hpp"
#include "core/jail_break_manager.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("CustomJailBreak", &CustomJailBreak::load);
}  // namespace

bool JailBreak::checkIfAllTestsInArrayAreTrue(const Identifiers& identifiers) {
    // An absent list sets no condition and passes, as does an empty one. A subclass that supplies
    // neither list would therefore always be reported as installed by the inherited checkForJB.
    if (!identifiers) return true;
    for (const auto& identifier : *identifiers) {
        if (!ArtefactManager::getFactForArtefact(identifier)) {
            NSLog("Fact %@ is False but should be True.", identifier);
            return false;
        }
        NSLog("Fact %@ is True.", identifier);
    }
    return true;
}

bool JailBreak::checkIfAllTestsInArrayAreFalse(const Identifiers& identifiers) {
    if (!identifiers) return true;
    for (const auto& identifier : *identifiers) {
        // An identifier that no fact carries answers false, so it passes here, whereas in the
        // positive list it makes the check fail.
        if (ArtefactManager::getFactForArtefact(identifier)) {
            NSLog("Fact %@ is True but should be False.", identifier);
            return false;
        }
        NSLog("Fact %@ is False.", identifier);
    }
    return true;
}

bool JailBreak::checkForJB() {
    NSLog("Testing for %@", title());
    if (!checkIfAllTestsInArrayAreTrue(positiveTests())) return false;
    if (!checkIfAllTestsInArrayAreFalse(negativeTests())) return false;
    NSLog("%@ is installed", title());
    return true;
}

void JailBreak::addJailBreakToRegistry(const std::shared_ptr<JailBreak>& jailBreak) {
    NSLog("Adding JailBreak: %@", jailBreak->description());
    JailBreakManager::instance().registerJailBreak(jailBreak);
}

void CustomJailBreak::load() {
    addJailBreakToRegistry(std::make_shared<CustomJailBreak>());
}

bool CustomJailBreak::checkForJB() {
    NSLog("Testing for custom JB");
    static const std::string kExcluded = "vexmoor.artefact.taskForPidZero";
    for (const auto& [identifier, artefact] : ArtefactManager::getAllArtefacts()) {
        // This fact is skipped so that its failure alone cannot yield the custom verdict.
        if (identifier == kExcluded) continue;
        if (!ArtefactManager::getFactForArtefact(identifier)) {
            NSLog("Fact %@ is False, could be jailbroken.", identifier);
            // One failing fact settles it, and later ones are not evaluated. Order number 99
            // places this check after those with the default 23, so a named jailbreak is reported
            // first.
            return true;
        }
    }
    return false;
}

}  // namespace tarnwick
