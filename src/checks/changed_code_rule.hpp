#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

// The rule for a host without code signatures, which vouches for a program by its package's
// digest: a packaged program whose bytes differ from it was changed after the package put it
// there. The line for one process: "Fake signed: ..." when its program was changed, "Not
// verified: ..." when it could not be digested (never passed quietly); none otherwise.
std::optional<std::string> changedProgramLine(std::int32_t pid, const Provenance& provenance);

// A library is code the process runs as much as its program: one line per packaged library
// changed on disk, with the processes that map it.
std::vector<std::string> changedLibraryLines();

}  // namespace tarnwick
