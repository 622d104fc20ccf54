#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when the application's sandbox forbids it to create a child process.
class ForkArtefact : public FixedArtefact {
  public:
    ForkArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
