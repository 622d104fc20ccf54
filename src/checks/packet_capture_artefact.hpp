#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when every packet socket (one that reads whole frames off the wire) is held by a
// packaged program, and no interface is promiscuous without a packaged program holding a packet
// socket: a sniffer is an intruder's program that captures others' traffic. An anomaly fact.
class PacketCaptureArtefact : public FixedArtefact {
  public:
    PacketCaptureArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
