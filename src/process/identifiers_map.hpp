#pragma once

#include <optional>

#include "foundation/value.hpp"

namespace tarnwick {

// Code-signing identity to executable path, loaded from the "identifiers" resource at start-up;
// absent when the resource is missing or unreadable.
std::optional<Value>& identifiersMap();
void loadIdentifiersMap();

}  // namespace tarnwick
