#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every daemon is signed as an operating-system component. On a host without code
// signatures: when no process runs a program that is on no disk (vanished_program_rule.hpp).
class NonAppleDaemonArtifact : public FixedArtefact {
  public:
    NonAppleDaemonArtifact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
