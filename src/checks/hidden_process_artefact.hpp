#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every process that answers when asked for by its id is in the process listing: a
// rootkit that hides a process from the listing rarely hides it from every other question; and
// when no mount covers a process's /proc folder, which would show another folder in its place.
// Registered where the profile asks for it (the Linux profile), as a jailbreak fact.
class HiddenProcessArtefact : public FixedArtefact {
  public:
    HiddenProcessArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
