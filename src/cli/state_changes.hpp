#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/device_state.hpp"

namespace tarnwick {

// One difference between two states of a device.
struct StateChange {
    enum class What { Appeared, Disappeared, Changed };
    struct Field {
        std::string name, before, after;
    };
    std::size_t concept_ = 0;  // its place in stateConcepts()
    What what = What::Changed;
    std::string key;
    // Appeared or disappeared: the row's fields; changed: the fields that differ.
    std::vector<Field> fields;
    // The notes of the newer state's row (the older one's when it disappeared).
    std::vector<std::string> notes;
};

struct StateComparison {
    std::vector<StateChange> changes;  // by concept, then by key
    // The concepts both states report, compared; those that only one of them reports.
    std::vector<std::size_t> compared;
    std::vector<std::size_t> notCompared;
    // Changes per concept, in the table's order.
    std::vector<std::size_t> countsByConcept() const;
};

StateComparison compareStates(const DeviceState& before, const DeviceState& after);

}  // namespace tarnwick
