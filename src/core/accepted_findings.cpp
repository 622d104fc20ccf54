#include "core/accepted_findings.hpp"

#include <algorithm>

#include "foundation/process_wide.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace {

// An evidence line as a baseline compares it: without the notes that say where a digest came
// from, which change with the cache and not with the host.
std::string comparedLine(std::string line) {
    for (auto at = line.find(kCachedDigestNote); at != std::string::npos;
         at = line.find(kCachedDigestNote, at))
        line.erase(at, kCachedDigestNote.size());
    return line;
}

}  // namespace

AcceptedFindings& AcceptedFindings::instance() {
    return processWide<AcceptedFindings>();
}

void AcceptedFindings::acceptFailuresOf(const std::vector<FactRow>& recorded) {
    for (const auto& row : recorded) {
        if (row.fact) continue;
        auto& lines = failed_[{row.usage, row.identifier}];
        if (!row.details) continue;
        for (const auto& line : *row.details)
            lines.insert(comparedLine(line));
    }
}

bool AcceptedFindings::accepts(const FactRow& row) const {
    if (row.fact || row.notApplicable) return false;
    const auto it = failed_.find({row.usage, row.identifier});
    if (it == failed_.end()) return false;
    if (!row.details) return true;
    return std::all_of(row.details->begin(), row.details->end(), [&](const std::string& line) {
        return it->second.contains(comparedLine(line));
    });
}

}  // namespace tarnwick
