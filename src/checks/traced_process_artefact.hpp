#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every traced process is traced by a debugger its own user runs (or by its own
// program, as a sanitizer's leak checker does): another tracer reads and changes a process's
// memory, as credential thieves do to a traced system daemon. An anomaly fact.
class TracedProcessArtefact : public FixedArtefact {
  public:
    TracedProcessArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
