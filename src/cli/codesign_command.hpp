#pragma once

#include <ostream>

#include "cli/options.hpp"
#include "kit/application.hpp"

namespace tarnwick {

// Reads the code signature of every Mach-O file, application bundle or app archive named (other
// folders are searched for Mach-O files) and prints each slice's details as text or JSON, or
// opens them in the interactive viewer. Status 1 when any named file or slice could not be read,
// or with --verify when any signature does not verify.
int inspectCodeSignatures(Application& app, const Options& options, std::ostream& out,
                          std::ostream& err);

}  // namespace tarnwick
