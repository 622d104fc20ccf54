#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when the root file system is mounted read-only.
class RootFSMountOptionArtefacts : public FixedArtefact {
  public:
    RootFSMountOptionArtefacts();
    static void load();
    bool getFact() override;
    std::string description() const override { return "RootFS Mount Options Artefact"; }
};

}  // namespace tarnwick
