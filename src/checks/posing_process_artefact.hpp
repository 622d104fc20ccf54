#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no process's name or first command-line word names a packaged program while it
// runs another file: an intruder's program that calls itself after a system daemon. An anomaly
// fact.
class PosingProcessArtefact : public FixedArtefact {
  public:
    PosingProcessArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
