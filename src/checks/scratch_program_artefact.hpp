#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no process runs a program from a folder everyone may write to or from a hidden
// folder or file (suspicious_place.hpp), where intruders drop what they run. An anomaly fact.
class ScratchProgramArtefact : public FixedArtefact {
  public:
    ScratchProgramArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
