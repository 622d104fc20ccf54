#pragma once

#include <ostream>

#include "cli/options.hpp"

namespace tarnwick {

// Evaluates every security fact and both verdicts and writes them, with the device's identity
// and the evaluation's time and duration, in Prometheus' text format: to standard output, or
// (-o FILE) atomically to a file, as the node exporter's textfile collector requires.
int writeMetrics(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
