#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when root is the only account with user id 0, no account opens without a password, no
// system account logs in with a password or administers the host, and no authentication rule
// lets anyone in: intruders add a second root ("toor"), clear a password, wake a service
// account, or open PAM, sudo, sshd or an authorized_keys file to come back (access_rules.hpp).
// A jailbreak fact.
class RootAccountArtefact : public FixedArtefact {
  public:
    RootAccountArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
