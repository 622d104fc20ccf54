#include "process/identifiers_map.hpp"

#include "foundation/bundle.hpp"
#include "foundation/process_wide.hpp"
#include "foundation/property_list.hpp"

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
    const auto path = Bundle::main().pathForResource("identifiers", "plist");
    identifiersMap() = path ? dictionaryWithContentsOfFile(*path) : std::nullopt;
}

}  // namespace tarnwick
