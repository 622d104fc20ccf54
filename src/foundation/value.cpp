/*
 * Reads and edits the variant behind a property-list value. Each call first asks an accessor
 * whether the stored kind fits, and otherwise answers null, false or an empty list, or changes
 * nothing. Dictionaries are searched pair by pair from the front.
 */
#include "foundation/value.hpp"

namespace tarnwick {

const bool* Value::asBoolean() const {
    const Flag* flag = std::get_if<Flag>(&storage_);
    return flag ? &flag->value : nullptr;
}

bool Value::numberValue(double& out) const {
    if (const auto* i = asInteger()) {
        // An integer beyond 2^53 may round here, since a double holds 53 significant bits.
        out = static_cast<double>(*i);
        return true;
    }
    if (const auto* r = asReal()) {
        out = *r;
        return true;
    }
    return false;
}

const Value* Value::find(std::string_view key) const {
    const Dictionary* entries = asDictionary();
    if (!entries) return nullptr;
    for (const auto& [k, v] : *entries) {
        // The pointer leads into the dictionary itself, so a later set() that appends a key can
        // leave it dangling.
        if (k == key) return &v;
    }
    return nullptr;
}

void Value::set(std::string key, Value value) {
    Dictionary* entries = asDictionary();
    if (!entries) return;
    for (auto& [k, v] : *entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries->emplace_back(std::move(key), std::move(value));
}

std::vector<std::string> stringsOf(const Value* list) {
    std::vector<std::string> texts;
    if (!list || !list->asArray()) return texts;
    for (const Value& item : *list->asArray()) {
        if (const auto* text = item.asString()) texts.push_back(*text);
    }
    return texts;
}

}  // namespace tarnwick
