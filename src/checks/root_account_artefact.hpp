#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when root is the only account with user id 0 and no account opens without a password:
// intruders add a second root ("toor") or clear a password to come back. A jailbreak fact.
class RootAccountArtefact : public FixedArtefact {
  public:
    RootAccountArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
