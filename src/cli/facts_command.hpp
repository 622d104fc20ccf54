#pragma once

#include <ostream>

namespace tarnwick {

// Lists every registered security fact, jailbreak facts first, each by order number: usage,
// order number, identifier, the verdict of evaluating it now, and the title that verdict shows;
// in JSON also the ids of the attack techniques each fact judges, where the profile maps them.
int listFacts(bool json, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
