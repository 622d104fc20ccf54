#pragma once

#include <cstddef>
#include <vector>

#include "foundation/timed_value.hpp"
#include "kit/view.hpp"

namespace tarnwick {

// A figure over time, drawn from the oldest point at the left to the newest at the right,
// between a fixed minimum and maximum; renderers scale it to the width they have.
class SeriesView : public View {
  public:
    SeriesView(Rect frame, std::vector<TimedValue> points, double minimum, double maximum)
        : View(frame), points_(std::move(points)), minimum_(minimum), maximum_(maximum) {}
    const std::vector<TimedValue>& points() const { return points_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

  private:
    std::vector<TimedValue> points_;
    double minimum_;
    double maximum_;
};

// The values fitted into at most `columns` columns: one column per value while they fit, else
// each column the mean of the consecutive values it covers (every value in exactly one column).
std::vector<double> bucketMeans(const std::vector<double>& values, std::size_t columns);

// A value's height in steps from 0 to `steps` between minimum and maximum, rounded; anything
// above the minimum shows at least one step, so a small load is not drawn as none.
int scaledHeight(double value, double minimum, double maximum, int steps);

}  // namespace tarnwick
