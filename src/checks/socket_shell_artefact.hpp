#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no shell or interpreter reads its standard input from, and writes its standard
// output to, a network socket: a reverse or bind shell hands the intruder's connection to a
// command interpreter. An anomaly fact.
class SocketShellArtefact : public FixedArtefact {
  public:
    SocketShellArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
