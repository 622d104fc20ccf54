#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every raw IP socket, and every socket waiting for peers that root or a system
// account holds, is held by a program a package installed and still vouches for: a listener or
// a raw socket (ICMP tunnels, port-knocking backdoors) of a program no package installed is a
// door whatever its port. An anomaly fact.
class UnownedSocketArtefact : public FixedArtefact {
  public:
    UnownedSocketArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
