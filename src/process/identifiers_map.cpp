/*
 * Holds one optional dictionary process-wide; loading replaces it with a copy of the current
 * profile's property list, or empties it, so the profile must be set first.
 */
#include "process/identifiers_map.hpp"

#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {
namespace {
struct IdentifiersMapHolder {
    std::optional<Value> map;
};
}  // namespace

std::optional<Value>& identifiersMap() {
    return processWide<IdentifiersMapHolder>().map;
}

void loadIdentifiersMap() {
    const Value* map = Bundle::main().dictionaryForResource(currentProfile().identifiers, "plist");
    identifiersMap() = map ? std::optional<Value>(*map) : std::nullopt;
}

}  // namespace tarnwick
