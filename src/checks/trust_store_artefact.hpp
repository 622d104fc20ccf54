#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every certificate the system trusts, or will trust at its next update, is a file a
// package installed: a root certificate added by hand lets its owner read and forge the host's
// encrypted connections. An anomaly fact.
class TrustStoreArtefact : public FixedArtefact {
  public:
    TrustStoreArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
