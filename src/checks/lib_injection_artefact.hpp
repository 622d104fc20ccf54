#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no library from outside the system's library folders is loaded into the application.
class LibInjectionArtefact : public FixedArtefact {
  public:
    LibInjectionArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
