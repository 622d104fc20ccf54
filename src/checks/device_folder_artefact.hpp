#pragma once

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when /dev holds only what the kernel and udev make there (device nodes, links, their
// folders): a regular file, a program or a hidden folder in /dev is a kit's hiding place, since
// no one looks there. A jailbreak fact.
class DeviceFolderArtefact : public FixedArtefact {
  public:
    DeviceFolderArtefact();
    static void load();
    bool getFact() override;
};

}  // namespace tarnwick
