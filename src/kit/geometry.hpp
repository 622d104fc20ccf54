#pragma once

#include <compare>

namespace tarnwick {

// Lengths in points. Renderers map points to their own units with one fixed scale.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    bool operator==(const Rect&) const = default;
};

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace tarnwick
