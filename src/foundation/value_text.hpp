#pragma once

#include <optional>
#include <string>

#include "foundation/value.hpp"

namespace tarnwick {

// A text, a number or a boolean as a row shows it: the text itself, the number's shortest decimal
// text, True or False (booleans are a kind of their own: the integers 1 and 0 stay digits).
// Nothing for lists, dictionaries, data and dates.
std::optional<std::string> scalarText(const Value& value);
// A property-list value on one line of text output, the one writer of such text: scalars as
// above, lists joined by ", ", dictionaries as key=value pairs, data as hex in groups of four
// bytes between angle brackets, dates as seconds since 1970.
std::string valueText(const Value& value);

}  // namespace tarnwick
