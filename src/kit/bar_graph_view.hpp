#pragma once

#include <memory>
#include <vector>

#include "foundation/color.hpp"
#include "kit/view.hpp"

namespace tarnwick {

// The stacked horizontal bar of the graph rows: a light-grey track and one segment per value in
// its colour, each segment ending where the sum of the shares up to it ends. A total of 0 (or a
// share that is not a number) draws no segments.
std::shared_ptr<View> barGraphView(const std::vector<ColoredValue>& segments, double total);

}  // namespace tarnwick
