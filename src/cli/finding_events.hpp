#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "core/reported_facts.hpp"

namespace tarnwick {

// Appends to `events` one JSON line per finding (a failed fact, or one evidence line of a fact
// whose lines are findings) that appeared or disappeared since the last run, which the state
// file `events`.state remembers; then records this run's findings there, atomically. A run that
// finds what the last one found appends nothing; the first run (no state file, or one that
// cannot be read, which `err` is told) reports every finding as appeared. The host is the
// device's host name, `time` the run's start in seconds since the epoch. Returns the problem,
// empty on success; when nothing could be appended the state stays as it was, so that the next
// run reports the changes again.
std::string appendFindingEvents(const std::filesystem::path& events, const FactReport& report,
                                double time, std::ostream& err);

}  // namespace tarnwick
