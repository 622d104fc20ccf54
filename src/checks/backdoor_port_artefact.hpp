#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no socket waits for peers on a port that known backdoors listen on (the profile's
// list, from rkhunter's). Its details name each port and the processes holding it. An anomaly
// fact: a service may choose such a port for itself.
class BackdoorPortArtefact : public FixedArtefact {
  public:
    BackdoorPortArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
