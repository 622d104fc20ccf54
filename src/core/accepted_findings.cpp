#include "core/accepted_findings.hpp"

#include <algorithm>

#include "foundation/process_wide.hpp"

namespace tarnwick {

AcceptedFindings& AcceptedFindings::instance() {
    return processWide<AcceptedFindings>();
}

void AcceptedFindings::acceptFailuresOf(const std::vector<FactRow>& recorded) {
    for (const auto& row : recorded) {
        if (row.fact) continue;
        auto& lines = failed_[{row.usage, row.identifier}];
        if (row.details) lines.insert(row.details->begin(), row.details->end());
    }
}

bool AcceptedFindings::accepts(const FactRow& row) const {
    if (row.fact || row.notApplicable) return false;
    const auto it = failed_.find({row.usage, row.identifier});
    if (it == failed_.end()) return false;
    if (!row.details) return true;
    return std::all_of(row.details->begin(), row.details->end(),
                       [&](const std::string& line) { return it->second.contains(line); });
}

}  // namespace tarnwick
