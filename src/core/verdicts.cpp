/*
 * Decides the verdict of a usage from its facts, words it for the overview and keeps the last one
 * published for each usage. publishVerdict calls shownVerdictOfUsage, which calls verdictOfUsage,
 * each under its own FactEvaluation object.
 */
#include "core/verdicts.hpp"

#include "core/artefact_manager.hpp"
#include "core/fact_evaluation.hpp"
#include "core/jail_break_manager.hpp"
#include "foundation/format.hpp"
#include "foundation/log.hpp"
#include "foundation/process_wide.hpp"
#include "platform/device.hpp"

namespace tarnwick {

std::string verdictOfUsage(int usage) {
    const FactEvaluation evaluation;
    if (usage == kJailbreakUsage) return JBDetectorManager().getJailbreakName();
    // Any usage but kJailbreakUsage is judged by the anomaly facts, and the first one that fails
    // settles it.
    if (const auto* facts = ArtefactManager::getAllArtefactsForUsage(kAnomalyUsage)) {
        for (const auto& [identifier, artefact] : *facts) {
            if (!ArtefactManager::getFactForArtefact(identifier)) {
                NSLog("Fact %@ is False, seems fishi.", identifier);
                return kAnomalyDetected;
            }
        }
    }
    return kNoAnomalyDetected;
}

std::string shownVerdictOfUsage(int usage) {
    const FactEvaluation evaluation;
    const std::string verdict = verdictOfUsage(usage);
    if (verdict != kNoJailbreakFound && verdict != kNoAnomalyDetected) return verdict;
    int unverified = 0;
    // Adds 1 for a fact that holds but was not fully examined.
    for (const auto& row : evaluation.rowsOfUsage(usage))
        unverified += row.fact && row.notExamined;
    if (unverified == 0) return verdict;
    return format("%s, %d %s not verified", verdict, unverified,
                  unverified == 1 ? "fact" : "facts");
}

void publishVerdict(int usage) {
    if (!hasCurrentDevice() || !currentDevice().answersChange()) return;
    // Opened before the verdict is worked out, so that its number can be published with it.
    const FactEvaluation evaluation;
    ShownVerdicts::instance().publish(usage, shownVerdictOfUsage(usage), evaluation.number());
}

ShownVerdicts& ShownVerdicts::instance() {
    return processWide<ShownVerdicts>();
}

void ShownVerdicts::publish(int usage, std::string verdict, std::uint64_t evaluation) {
    Shown& shown = shown_[usage];
    // With evaluation 7 shown, 6 is dropped and another 7 replaces it. A new usage starts at 0, so
    // its first verdict is kept.
    if (evaluation < shown.evaluation) return;
    shown = {std::move(verdict), evaluation};
    // The verdict is stored before the listeners run, so they can read it. They run inside
    // erase_if and must not call whenPublished, which would change the vector being walked.
    std::erase_if(listeners_, [](const auto& listener) { return !listener(); });
}

void ShownVerdicts::whenPublished(std::function<bool()> listener) {
    listeners_.push_back(std::move(listener));
}

std::optional<std::string> ShownVerdicts::verdict(int usage) const {
    const auto it = shown_.find(usage);
    if (it == shown_.end()) return std::nullopt;
    return it->second.verdict;
}

}  // namespace tarnwick
