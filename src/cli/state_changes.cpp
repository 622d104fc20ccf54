/*
 * Compares two device states concept by concept and lists the rows that appeared, disappeared or
 * changed. Rows are paired by key and their fields by name, so the order of rows in a state does
 * not matter. Concepts are visited by index and each one's changes are added in key order, which
 * gives the ordering of the whole list. A concept only one state reports is noted as not compared
 * and yields no changes.
 */
#include "cli/state_changes.hpp"

#include <map>

namespace tarnwick {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Puts every value on one side and leaves the other empty: a field "a" of "1" becomes ("a", "",
// "1") when the row appeared and ("a", "1", "") when it disappeared.
std::vector<StateChange::Field> whole(const Fields& fields, bool appeared) {
    std::vector<StateChange::Field> out;
    for (const auto& [name, value] : fields)
        out.push_back(appeared ? StateChange::Field{name, "", value}
                               : StateChange::Field{name, value, ""});
    return out;
}

// The fields of one key that differ; a field only one side has compares with an empty value.
std::vector<StateChange::Field> differing(const Fields& before, const Fields& after) {
    // The map pairs the values, while the vector keeps the order in which names were first seen.
    // Before a=1, b=2 and after b=3, c=4 give a: 1 to empty, b: 2 to 3, c: empty to 4.
    std::map<std::string, std::pair<std::string, std::string>> values;
    std::vector<std::string> order;
    for (const auto& [name, value] : before) {
        // The insertion succeeds only for a new name, so a repeated one is listed once and its
        // last value counts.
        if (values.try_emplace(name).second) order.push_back(name);
        values[name].first = value;
    }
    for (const auto& [name, value] : after) {
        if (values.try_emplace(name).second) order.push_back(name);
        values[name].second = value;
    }
    std::vector<StateChange::Field> out;
    for (const auto& name : order) {
        const auto& [old, now] = values[name];
        // A field missing on one side and empty on the other counts as equal.
        if (old != now) out.push_back({name, old, now});
    }
    return out;
}

void compareConcept(std::size_t concept_, const std::vector<StateRow>& before,
                    const std::vector<StateRow>& after, std::vector<StateChange>& changes) {
    // These point into the callers' vectors. When a key repeats within one state, its last row is
    // the one compared.
    std::map<std::string, const StateRow*> old, now;
    for (const auto& row : before)
        old[row.key] = &row;
    for (const auto& row : after)
        now[row.key] = &row;
    // Collected by key first, so that disappeared, changed and appeared rows come out interleaved
    // in key order rather than grouped by kind.
    std::map<std::string, StateChange> found;
    for (const auto& [key, row] : old) {
        const auto it = now.find(key);
        if (it == now.end()) {
            // Rows that differ only in their notes are not reported, because the test below looks
            // at fields alone.
            found[key] = {concept_, StateChange::What::Disappeared, key, whole(row->fields, false),
                          row->notes};
        } else if (auto fields = differing(row->fields, it->second->fields); !fields.empty()) {
            found[key] = {concept_, StateChange::What::Changed, key, std::move(fields),
                          it->second->notes};
        }
    }
    for (const auto& [key, row] : now) {
        if (!old.contains(key))
            found[key] = {concept_, StateChange::What::Appeared, key, whole(row->fields, true),
                          row->notes};
    }
    for (auto& [key, change] : found)
        changes.push_back(std::move(change));
}

}  // namespace

StateComparison compareStates(const DeviceState& before, const DeviceState& after) {
    StateComparison comparison;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        // A concept reported with no rows is still compared: all the other state's rows then
        // appear or disappear.
        if (before[i] && after[i]) {
            comparison.compared.push_back(i);
            compareConcept(i, *before[i], *after[i], comparison.changes);
        } else if (before[i] || after[i]) {
            comparison.notCompared.push_back(i);
        }
    }
    return comparison;
}

std::vector<std::size_t> StateComparison::countsByConcept() const {
    // Sized by the table, so concepts without changes count 0; each concept_ must be an index into
    // it.
    std::vector<std::size_t> counts(stateConcepts().size());
    for (const auto& change : changes)
        ++counts[change.concept_];
    return counts;
}

}  // namespace tarnwick
