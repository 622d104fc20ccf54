/*
 * Looks up the advice for one fact in a property list, by its exact key first and by a family's
 * prefix otherwise.
 */
#include "core/fact_advice.hpp"

#include "foundation/bundle.hpp"

namespace tarnwick {

std::optional<FactAdvice> factAdvice(std::string_view identifier) {
    const Value* advice = Bundle::main().dictionaryForResource("FactAdvice", "plist");
    const Value::Dictionary* entries = advice ? advice->asDictionary() : nullptr;
    if (!entries) return std::nullopt;
    const Value* entry = advice->find(identifier);
    std::size_t longest = 0;
    if (!entry) {
        for (const auto& [key, value] : *entries) {
            // With the keys "file." and "file.etc.", the identifier "file.etc.passwd" takes the
            // second, 9 characters against 5, whichever of them comes first.
            if (key.ends_with('.') && identifier.starts_with(key) && key.size() > longest) {
                entry = &value;
                longest = key.size();
            }
        }
    }
    const Value* why = entry ? entry->find("Why") : nullptr;
    const Value* what = entry ? entry->find("Do") : nullptr;
    if (!why || !what || !why->asString() || !what->asString()) return std::nullopt;
    return FactAdvice{*why->asString(), *what->asString()};
}

}  // namespace tarnwick
