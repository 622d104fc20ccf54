#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no running system program carries code-signing status flags that a normal start
// would not give it.
class CSFlagCheckArtefact : public FixedArtefact {
  public:
    CSFlagCheckArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
