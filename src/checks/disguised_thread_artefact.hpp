#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no process calls itself by a name in square brackets, the way process lists show
// kernel threads, while it runs a program and is not one of the kernel's threads (pid 2 and its
// children). An anomaly fact.
class DisguisedThreadArtefact : public FixedArtefact {
  public:
    DisguisedThreadArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
