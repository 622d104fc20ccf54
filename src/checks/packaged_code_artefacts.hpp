#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every program and library a package installed still matches, on disk, the digest
// its package recorded (configuration files left out): a trojaned ls, su or PAM module is found
// before anything runs it. A jailbreak fact, beside the modified running program.
class PackagedCodeChangedArtefact : public FixedArtefact {
  public:
    PackagedCodeChangedArtefact();
    static void load();
    bool getFact() override;
};

// Holds when no packaged program or library is missing and every one could be compared: a
// removed file, or one the digest budget did not reach, is named rather than passed. An anomaly.
class PackagedCodeUnverifiedArtefact : public FixedArtefact {
  public:
    PackagedCodeUnverifiedArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
