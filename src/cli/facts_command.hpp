#pragma once

#include <ostream>

#include "cli/options.hpp"

namespace tarnwick {

// Both verdicts, then every registered security fact (or, with --failed-only, the failed ones),
// jailbreak facts first, each by order number: usage, order number, identifier, the verdict of
// evaluating it now and the title that verdict shows; a failed fact with its evidence, why it
// matters and what to do; in JSON also the ids of the attack techniques each fact judges, where
// the profile maps them. Text lines fit `columns`. With --jsonl FILE, appends the findings that
// appeared or disappeared there instead. Status 0 when neither verdict finds anything, 1 when one
// does, 2 when the findings cannot be appended.
int listFacts(const Options& options, int columns, std::ostream& out, std::ostream& err);

// `facts --help`: every fact the catalogue lists (core/fact_catalogue) with its usages, order
// number, profiles and identifier, and on the Linux host what it reads and leaves out, fitting
// `columns`.
void listFactCatalogue(int columns, std::ostream& out);

}  // namespace tarnwick
