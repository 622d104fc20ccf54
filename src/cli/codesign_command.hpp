#pragma once

#include <ostream>

#include "cli/options.hpp"
#include "kit/application.hpp"

namespace tarnwick {

// Reads the code signature of every Mach-O file named (directories are searched) and prints
// each slice's details as text or JSON, or opens them in the interactive viewer. Status 1 when
// any named file or slice could not be read.
int inspectCodeSignatures(Application& app, const Options& options, std::ostream& out,
                          std::ostream& err);

}  // namespace tarnwick
