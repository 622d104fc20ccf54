#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no cron entry, service unit or rc.local line starts a program from a folder everyone
// may write to or a hidden one, and none that no package installed starts a program that is on
// no disk (the intruder removed it, or its runner waits for it). A jailbreak fact.
class PersistenceArtefact : public FixedArtefact {
  public:
    PersistenceArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
