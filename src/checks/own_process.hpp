#pragma once

#include <cstdint>

namespace tarnwick {

// Tarnwick itself: its own process, and the other half of the inspector and the background
// evaluation it forks (parent or child, running the same program). Where Tarnwick runs from (a
// build folder in /tmp) is no finding of the host's, whichever half reads the host.
bool isOwnProcess(std::int32_t pid);

}  // namespace tarnwick
