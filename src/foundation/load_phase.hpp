#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

// Class-level load hooks. Each class declares a static LoadHook in its own source file; the
// hooks run together in runLoadPhase(), which the program calls once it has chosen the device,
// so every hook sees the device the user asked for.
class LoadHook {
  public:
    using Function = void (*)();
    LoadHook(const char* className, Function hook);
};

// Runs every hook once, ordered by class name so each run registers in the same order.
void runLoadPhase();
std::vector<std::string> loadHookClassNames();

}  // namespace tarnwick
