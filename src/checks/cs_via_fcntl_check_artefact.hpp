#pragma once

#include <string>
#include <vector>

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when the kernel's code-signing validation works: it accepts the application's genuine
// signature and refuses an altered copy. On a kernel that reports its integrity switches instead
// (Linux): when they show no weakness (kernel_integrity_rule.hpp).
class CSviaFcntlCheckArtefact : public FixedArtefact {
  public:
    CSviaFcntlCheckArtefact();
    static void load();
    bool getFact() override;
    // Chosen by the class-wide tampering flag at the moment it is read.
    Text titleFactFailed() override;

    // The validation probe: one line per step that failed or could not be carried out. A step
    // that establishes tampering sets the class-wide flag, which is never cleared afterwards.
    static std::vector<std::string> getFact_cls();
    static bool tampered();
    static void setTampered(bool tampered);
};

}  // namespace tarnwick
