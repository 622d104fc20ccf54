/*
 * Evaluates the registered artefacts of both usages into plain rows and puts the rows in display
 * order. The title follows the verdict, and evidence is fetched for failed facts alone.
 */
#include "cli/fact_table.hpp"

#include <algorithm>

#include "core/artefact_manager.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {

std::vector<FactRow> evaluateFacts() {
    // Lives until the function returns, so the getFact() and details() calls below all run within
    // it.
    const ProcessScanScope evaluation;
    std::vector<FactRow> rows;
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        for (const auto& [identifier, artefact] :
             *ArtefactManager::getAllArtefactsForUsage(usage)) {
            const bool fact = artefact->getFact();
            const Text title = fact ? artefact->titleFactPassed() : artefact->titleFactFailed();
            FactRow row{usage, artefact->orderNr(), identifier,
                        fact,  title.value_or(""),  artefact->notApplicableReason(),
                        {}};
            if (!fact) row.details = artefact->details().value_or(std::vector<std::string>{});
            rows.push_back(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const FactRow& a, const FactRow& b) {
        // Descending, so jailbreak rows come first as long as kJailbreakUsage is the larger
        // number.
        if (a.usage != b.usage) return a.usage > b.usage;
        return a.orderNr < b.orderNr;
    });
    return rows;
}

const char* usageName(int usage) {
    return usage == kJailbreakUsage ? "jailbreak" : "anomaly";
}

}  // namespace tarnwick
