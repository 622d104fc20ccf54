#include "core/fact_evaluation.hpp"

#include <algorithm>

#include "core/accepted_findings.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const FactEvaluation* innermost = nullptr;
std::uint64_t outermostEvaluations = 0;

// What the fact could not read on a device that reads only part of the host, or nothing.
std::optional<std::string> notExaminedLine(const FactRow& row, bool partial) {
    if (row.notApplicable || !partial) return std::nullopt;
    const auto& lines = currentProfile().notExaminedUnprivileged;
    const auto it = lines.find(row.identifier);
    if (it == lines.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// What the outermost evaluation found, shared by the evaluations made inside it.
struct FactEvaluation::Results {
    // The one place an evaluation scans the processes: every fact it evaluates shares the scan.
    ProcessScanScope scan;
    std::map<std::pair<int, std::string>, FactRow> rows;  // by usage and identifier
    std::uint64_t number = ++outermostEvaluations;
    // Whether the device reads only part of what the facts ask about, asked once.
    bool partial = hasCurrentDevice() && currentDevice().partialReading().has_value();
};

FactEvaluation::FactEvaluation()
    : results_(innermost ? innermost->results_ : std::make_shared<Results>()),
      enclosing_(innermost) {
    innermost = this;
}

FactEvaluation::~FactEvaluation() {
    innermost = enclosing_;
}

const FactRow& FactEvaluation::evaluated(const std::shared_ptr<Artefact>& artefact, int usage,
                                         const std::string& identifier) const {
    const auto key = std::make_pair(usage, identifier);
    if (const auto it = results_->rows.find(key); it != results_->rows.end()) return it->second;
    artefact->setNotExamined(std::nullopt);
    const bool fact = artefact->getFact();
    // Some facts form their titles and details from what the evaluation found: read them after.
    const Text title = fact ? artefact->titleFactPassed() : artefact->titleFactFailed();
    FactRow row{artefact,
                usage,
                artefact->orderNr(),
                identifier,
                fact,
                title.value_or(""),
                artefact->notApplicableReason(),
                artefact->details()};
    row.notExamined = artefact->notExamined();
    if (!row.notExamined) row.notExamined = notExaminedLine(row, results_->partial);
    if (row.notExamined) {
        if (!row.details) row.details.emplace();
        row.details->push_back(*row.notExamined);
    }
    row.accepted = AcceptedFindings::instance().accepts(row);
    return results_->rows.emplace(key, std::move(row)).first->second;
}

std::vector<FactRow> FactEvaluation::rowsOfUsage(int usage) const {
    std::vector<FactRow> rows;
    if (const auto* facts = ArtefactManager::getAllArtefactsForUsage(usage)) {
        for (const auto& [identifier, artefact] : *facts)
            rows.push_back(evaluated(artefact, usage, identifier));
    }
    // The registry's map yields identifiers in ascending order, and the stable sort keeps it among
    // equal numbers: a with 12, b with 12 and c with 5 come out as c, a, b.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const FactRow& a, const FactRow& b) { return a.orderNr < b.orderNr; });
    return rows;
}

std::vector<FactRow> FactEvaluation::rows() const {
    std::vector<FactRow> rows = rowsOfUsage(kJailbreakUsage);
    for (auto& row : rowsOfUsage(kAnomalyUsage))
        rows.push_back(std::move(row));
    return rows;
}

std::optional<FactRow> FactEvaluation::row(std::string_view identifier) const {
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        const auto* facts = ArtefactManager::getAllArtefactsForUsage(usage);
        if (const auto it = facts->find(identifier); it != facts->end())
            return evaluated(it->second, usage, it->first);
    }
    return std::nullopt;
}

std::uint64_t FactEvaluation::takeNumber() {
    return ++outermostEvaluations;
}

std::uint64_t FactEvaluation::number() const {
    return results_->number;
}

const FactEvaluation* FactEvaluation::current() {
    return innermost;
}

const char* usageName(int usage) {
    return usage == kJailbreakUsage ? "jailbreak" : "anomaly";
}

const char* factState(const FactRow& row) {
    if (row.notApplicable) return "n/a";
    if (row.fact) return row.notExamined ? "not verified" : "passed";
    return row.accepted ? "accepted" : "failed";
}

}  // namespace tarnwick
