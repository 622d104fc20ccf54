#pragma once

#include <ostream>

namespace tarnwick {

// Lists every registered security fact, jailbreak facts first, each by order number: usage,
// order number, identifier, the verdict of evaluating it now, and the title that verdict shows.
int listFacts(bool json, std::ostream& out);

}  // namespace tarnwick
