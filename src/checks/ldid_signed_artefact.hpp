#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every process whose signature can be read is signed with a certificate. On a host
// without code signatures: when every running packaged program, and every packaged library a
// process maps, matches its package's digest (changed_code_rule.hpp).
class LDIDSignedArtefact : public FixedArtefact {
  public:
    LDIDSignedArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
