#pragma once

// The privileges the live host is configured to grant without asking for a password: polkit's
// rules and local-authority files, and doas.conf.

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/device.hpp"
#include "platform/linux/startup/startup_files.hpp"

namespace tarnwick {

// Each grant as a rule (UnaskedGrant, its subject who gets it), every file read through
// files, so that what is not read whole becomes a rule that says why.
void readPrivilegeGrants(StartupFiles& files,
                         const std::function<std::filesystem::path(std::string_view)>& onHost,
                         std::vector<AccessRule>& rules);

}  // namespace tarnwick
