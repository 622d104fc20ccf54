#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when the data partition is mounted with both the no-set-user-id and the no-device option.
class DataFSMountOptionArtefacts : public FixedArtefact {
  public:
    DataFSMountOptionArtefacts();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
