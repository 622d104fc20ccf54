#pragma once

#include <ostream>

#include "cli/options.hpp"

namespace tarnwick {

// Records the current device as a snapshot file (or standard output), atomically: the file
// appears whole under its name or not at all. Needs the load phase to have run, so the file
// facts' paths are known.
int recordSnapshot(const Options& options, std::ostream& err);

}  // namespace tarnwick
