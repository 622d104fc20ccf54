#pragma once

#include <string>

#include "platform/device.hpp"

namespace tarnwick {

// The "Signed by" value of a process on a host that answers by provenance: "package coreutils
// (verified)", "package coreutils: MODIFIED since installation", "package coreutils (not
// verified)", "no package", "no package database on this host", "deleted executable",
// "memory-only executable", "program of another root file system", "unknown (executable not
// readable)".
std::string signedByText(const Provenance& provenance);

// What a details line says of the program: its path, package and, when modified, both digests.
std::string evidenceText(const Provenance& provenance);

}  // namespace tarnwick
