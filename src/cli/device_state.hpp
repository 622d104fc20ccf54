#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fact_evaluation.hpp"
#include "platform/snapshot/trace_table.hpp"

namespace tarnwick {

using StateRow = TraceRow;

using ConceptRows = std::optional<std::vector<StateRow>>;

// What the facts said in the evaluation the state is collected in.
struct EvaluatedFacts {
    std::vector<FactRow> facts;
    std::string jailbreak;  // the verdict
};

// One concept that diff compares: its kind (the metrics' label), its heading, and how the
// current device's rows are collected; nothing where the device does not report the concept.
struct StateConcept {
    std::string_view kind;
    std::string_view heading;
    std::function<ConceptRows(const EvaluatedFacts& evaluated)> collect;
};

// Every concept, identity first: an update explains what changes after it.
const std::vector<StateConcept>& stateConcepts();

// Each concept's rows of the current device, in the table's order, one row per key: rows of one
// key are merged, each field holding its distinct values in order, joined by " | ".
using DeviceState = std::vector<ConceptRows>;
DeviceState collectDeviceState(const EvaluatedFacts& evaluated);

// The facts and the verdict of the current device, and its state, in one evaluation.
DeviceState evaluateDeviceState();

}  // namespace tarnwick
