#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no library from outside the system's library folders is loaded into the application,
// none that nothing it links needs (wherever it lies), and the loader injects none into running
// programs (its preload file, its variables in a process's environment) that is not the system's
// own (loader_injection_rule.hpp).
class LibInjectionArtefact : public FixedArtefact {
  public:
    LibInjectionArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
