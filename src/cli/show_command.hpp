#pragma once

#include <ostream>

#include "cli/options.hpp"
#include "kit/application.hpp"

namespace tarnwick {

// Prints one screen of the running application, after following the rows that --open names.
// Answers the exit status: 2 when a row cannot be found or opens nothing.
int showScreen(Application& app, const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
