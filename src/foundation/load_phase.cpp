/*
 * Collects hooks while static LoadHook objects are constructed and calls them later, in order of
 * class name, when runLoadPhase is called.
 */
#include "foundation/load_phase.hpp"

#include <algorithm>
#include <utility>

namespace tarnwick {
namespace {
std::vector<std::pair<std::string, LoadHook::Function>>& hooks() {
    // Built on first use, so hooks can register from any source file whatever the order of static
    // initialization.
    static std::vector<std::pair<std::string, LoadHook::Function>> list;
    return list;
}
}  // namespace

LoadHook::LoadHook(const char* className, Function hook) {
    hooks().emplace_back(className, hook);
}

void runLoadPhase() {
    // Sorting a copy leaves the registered list alone, and a hook that registers another cannot
    // disturb this loop.
    auto ordered = hooks();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, hook] : ordered)
        hook();
}

std::vector<std::string> loadHookClassNames() {
    std::vector<std::string> names;
    for (const auto& [name, hook] : hooks())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarnwick
