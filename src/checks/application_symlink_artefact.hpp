#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when the system's applications folder is not a symbolic link.
class ApplicationSymlinkArtefact : public FixedArtefact {
  public:
    ApplicationSymlinkArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
