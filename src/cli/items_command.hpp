#pragma once

#include <ostream>

namespace tarnwick {

// Lists every registered information item, sorted by identifier: identifier, title, preferred
// section, order number, whether it is live, and its value now (a text, or a graph's segments).
int listItems(bool json, std::ostream& out);

}  // namespace tarnwick
