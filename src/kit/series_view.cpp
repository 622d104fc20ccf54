/*
 * Reduces a series to what a renderer can draw: column means and whole-step heights.
 */
#include "kit/series_view.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::vector<double> bucketMeans(const std::vector<double>& values, std::size_t columns) {
    if (values.size() <= columns) return values;
    std::vector<double> means;
    means.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        // Five values in two columns split into 0 to 2 and 2 to 5. With more values than columns
        // no range is empty, so the division is sound.
        const std::size_t from = c * values.size() / columns;
        const std::size_t to = (c + 1) * values.size() / columns;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += values[i];
        means.push_back(sum / static_cast<double>(to - from));
    }
    return means;
}

int scaledHeight(double value, double minimum, double maximum, int steps) {
    // The negated comparison also turns away NaN bounds.
    if (!(maximum > minimum) || !std::isfinite(value) || value <= minimum) return 0;
    const double share = std::min(1.0, (value - minimum) / (maximum - minimum));
    return std::clamp(static_cast<int>(std::lround(share * steps)), 1, steps);
}

}  // namespace tarnwick
