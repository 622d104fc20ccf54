#pragma once

#include "foundation/value.hpp"
#include "render/json_writer.hpp"

namespace tarnwick {

// Writes a property-list value as JSON: dictionaries as objects in their key order, lists as
// arrays, integers exactly, and data and dates as the text their description gives.
void writeValueJson(JsonWriter& json, const Value& value);

}  // namespace tarnwick
