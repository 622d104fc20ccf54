#pragma once

// What the live host's package database vouches for, collected over the host's context.

#include "platform/device.hpp"
#include "platform/linux/host_context.hpp"

namespace tarnwick {
// Every file a package installed below the program and library folders, stat'ed and, where
// neither this run nor the digest cache knows it, digested within the evaluation's budget; once
// an evaluation, since two facts read it.
Answer<PackagedCodeIntegrity> collectPackagedCode(HostContext& host);

}  // namespace tarnwick
