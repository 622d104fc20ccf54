#include "kit/bar_graph_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kit/screen.hpp"

namespace tarnwick {
namespace {

// Truncates toward zero into 32 bits; values that do not fit saturate instead of overflowing.
std::int32_t truncated(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), kMin, kMax));
}

}  // namespace

std::shared_ptr<View> barGraphView(const std::vector<ColoredValue>& values, double total) {
    const std::int32_t width = truncated(Screen::mainScreen().bounds().width - 35);
    auto container = std::make_shared<View>(Rect{0, 0, static_cast<double>(width), 25});
    auto track = std::make_shared<View>(Rect{2, 0, static_cast<double>(width), 25});
    track->setBackgroundColor(Color::lightGrayColor());
    track->setCornerRadius(5);
    container->addSubview(track);
    if (total == 0 || !std::isfinite(total)) return container;

    std::vector<std::shared_ptr<View>> segments;
    std::int32_t end = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Shares that add up to more than the total (counts beyond the physical memory) stop at
        // the track's end: no segment leaves its track.
        const double sum = static_cast<double>(end) + truncated(width * (values[i].value / total));
        end = std::clamp(truncated(sum), 0, std::max(width, 0));
        auto segment = std::make_shared<View>(Rect{0, 0, static_cast<double>(end), 25});
        segment->setBackgroundColor(values[i].color);
        segment->setCornerRadius(5);
        segments.push_back(std::move(segment));
    }
    // The widest goes in first, so segment 0 lies on top.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        container->addSubview(*it);
    return container;
}

}  // namespace tarnwick
