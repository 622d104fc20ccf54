#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// The executable path of a process, else its signing identity, else its pid: what a details
// line names it by.
std::string displayNameOfPid(std::int32_t pid);

}  // namespace tarnwick
