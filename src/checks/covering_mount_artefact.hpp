#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no mount covers a file or folder that Tarnwick reads (the configuration, /proc
// beyond the system's own mounts, the program and library folders, the start-up places, dpkg's
// database): a mount there shows every reader other files than those on disk. Registered where
// the profile asks for it (the Linux profile), as a jailbreak fact.
class CoveringMountArtefact : public FixedArtefact {
  public:
    CoveringMountArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
