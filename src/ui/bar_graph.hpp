#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/color.hpp"
#include "kit/view.hpp"

namespace tarnwick {

using ColorForType = std::function<std::optional<Color>(int)>;

// The stacked horizontal bar of the graph rows: a light-grey track and one segment per value,
// each segment ending where the sum of the shares up to it ends. A total of 0 (or a share that is
// not a number) draws no segments.
std::shared_ptr<View> barGraph(const std::vector<double>& values, double total,
                               const ColorForType& colorForType);

}  // namespace tarnwick
