#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no set-user-id or set-group-id program, nor one with file capabilities, lies in a
// folder everyone may write to, and every one that root owns (every one with capabilities,
// whoever owns it) was installed by a package: a root shell left with its set-id bit, or an
// interpreter given cap_setuid, is an intruder's way back in. A jailbreak fact.
class SetIdProgramArtefact : public FixedArtefact {
  public:
    SetIdProgramArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
