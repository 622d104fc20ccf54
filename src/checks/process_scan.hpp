#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// Every running process id, as the kernel lists them; empty when it lists none.
std::vector<std::int32_t> runningProcessIds();
// The executable path of a process, else its signing identity, else its pid: what a details
// line names it by.
std::string displayNameOfPid(std::int32_t pid);

}  // namespace tarnwick
