#pragma once

#include <string>
#include <vector>

#include "core/profile.hpp"

namespace tarnwick {

// The rule for what the host's boot-time files (sysctl.d) do to a kernel setting: the value it
// boots with (the last assignment that names it, a glob included, and that the kernel takes)
// when the setting's rule refuses it, and every file not read whole, which may hold such a value.
std::vector<std::string> weakenedAtBoot(const Profile::Setting& setting);

}  // namespace tarnwick
