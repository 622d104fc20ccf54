#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every process whose signature can be read is signed with a certificate.
class LDIDSignedArtefact : public FixedArtefact {
  public:
    LDIDSignedArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
