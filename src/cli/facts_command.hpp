#pragma once

#include <ostream>

#include "cli/options.hpp"

namespace tarnwick {

// Lists every registered security fact, jailbreak facts first, each by order number: usage,
// order number, identifier, the verdict of evaluating it now, and the title that verdict shows.
// With --jsonl FILE, appends the findings that appeared or disappeared there instead.
int listFacts(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
