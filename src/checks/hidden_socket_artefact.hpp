#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when the kernel's two accounts of its TCP and UDP sockets agree: the tables of /proc/net
// and the netlink socket dump. A socket that one shows and the other does not, in two readings
// of each, was hidden from one of them (a kernel rootkit's filter). Registered where the profile
// asks for it (the Linux profile), as a jailbreak fact.
class HiddenSocketArtefact : public FixedArtefact {
  public:
    HiddenSocketArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
