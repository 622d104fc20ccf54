/*
 * Reads and edits property-list values through typed pointers into their variant storage, where
 * null means another kind. Lookups scan a dictionary's entries in order, while KeyIndex and
 * dictionaryOfFirstKeys hash the keys, so that many keys cost one pass instead of a scan each.
 */
#include "foundation/value.hpp"

#include <unordered_set>

namespace tarnwick {

const bool* Value::asBoolean() const {
    const Flag* flag = std::get_if<Flag>(&storage_);
    return flag ? &flag->value : nullptr;
}

// Leaves out untouched on false; integers beyond 2^53 in magnitude may round.
bool Value::numberValue(double& out) const {
    if (const auto* i = asInteger()) {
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
        if (k == key) return &v;
    }
    return nullptr;
}

void Value::set(std::string key, Value value) {
    Dictionary* entries = asDictionary();
    // On any other kind the call does nothing, and the caller is not told.
    if (!entries) return;
    for (auto& [k, v] : *entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries->emplace_back(std::move(key), std::move(value));
}

KeyIndex::KeyIndex(const Value::Dictionary& entries) {
    values_.reserve(entries.size());
    // try_emplace ignores a key already present, so the first entry wins.
    for (const auto& [key, value] : entries)
        values_.try_emplace(key, &value);
}

const Value* KeyIndex::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}

Value dictionaryOfFirstKeys(Value::Dictionary entries) {
    // Marks are settled before any entry moves, because the set's views point into the keys: a, b,
    // a gives true, true, false.
    std::vector<bool> first(entries.size());
    {
        std::unordered_set<std::string_view> seen;
        seen.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            first[i] = seen.insert(entries[i].first).second;
    }
    Value::Dictionary kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (first[i]) kept.push_back(std::move(entries[i]));
    }
    return Value::dictionary(std::move(kept));
}

std::vector<std::string> stringsOf(const Value* list) {
    std::vector<std::string> texts;
    // Null and non-lists both give an empty result.
    if (!list || !list->asArray()) return texts;
    for (const Value& item : *list->asArray()) {
        if (const auto* text = item.asString()) texts.push_back(*text);
    }
    return texts;
}

}  // namespace tarnwick
