#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when an ordinary application cannot obtain the kernel's own task.
class TaskForPidZeroArtefact : public FixedArtefact {
  public:
    TaskForPidZeroArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
