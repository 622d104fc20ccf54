#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every daemon is signed as an operating-system component.
class NonAppleDaemonArtifact : public FixedArtefact {
  public:
    NonAppleDaemonArtifact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
