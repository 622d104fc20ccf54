#pragma once

#include <string>

#include "foundation/value.hpp"

namespace tarnwick {

// A property-list value on one line of text output: lists joined by ", ", dictionaries as
// key=value pairs, booleans as True and False, data and dates as their description gives them.
std::string valueText(const Value& value);

}  // namespace tarnwick
