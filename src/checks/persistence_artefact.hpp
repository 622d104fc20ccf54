#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no start-up entry (cron, at, anacron, units, SysV and shell start-up scripts, udev,
// modprobe, XDG autostart) starts a program from a folder everyone may write to or a hidden one,
// and none that no package installed starts a program that is on no disk (the intruder removed
// it, or its runner waits for it), one that no package installed outside the packages' program
// folders, or loads a kernel module the kernel does not have. A jailbreak fact.
class PersistenceArtefact : public FixedArtefact {
  public:
    PersistenceArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
