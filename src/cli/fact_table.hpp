#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// One security fact as evaluated now.
struct FactRow {
    int usage;
    int orderNr;
    std::string identifier;
    bool fact;
    std::string title;  // the title that the verdict shows
    std::optional<std::string> notApplicable;
    // The evidence of a failed fact.
    std::vector<std::string> details;
};

// Evaluates every registered fact: jailbreak facts first, each usage by order number.
std::vector<FactRow> evaluateFacts();

// "jailbreak" or "anomaly".
const char* usageName(int usage);

}  // namespace tarnwick
