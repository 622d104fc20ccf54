#pragma once

namespace tarnwick {

// Whether the device's package database vouches for its programs: some running program's
// provenance names its package. Without one no program is known to be packaged, and the rules
// that count an unpackaged file count nothing.
bool hostKnowsPackages();

}  // namespace tarnwick
