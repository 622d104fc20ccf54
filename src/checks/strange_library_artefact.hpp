#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no process maps code from where no installed library lives: a memory file, a file
// deleted while mapped, or a temporary, hidden or device folder (mapped_code_rule.hpp). An
// anomaly fact.
class StrangeLibraryArtefact : public FixedArtefact {
  public:
    StrangeLibraryArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
