/*
 * Keeps the registered reset callbacks and runs them in order of registration.
 */
#include "foundation/process_wide.hpp"

#include <vector>

namespace tarnwick {
namespace {
std::vector<std::function<void()>>& resets() {
    // Built on the first call, so a registration made during static initialisation finds it ready.
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void registerProcessWideReset(std::function<void()> reset) {
    resets().push_back(std::move(reset));
}

void resetProcessWideState() {
    for (const auto& reset : resets())
        reset();
}

}  // namespace tarnwick
