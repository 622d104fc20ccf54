#include "tui/palette.hpp"

#include <curses.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

int cubeLevel(double component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 5));
}

}  // namespace

void Palette::start() {
    hasColors_ = has_colors();
    if (!hasColors_) return;
    start_color();
    use_default_colors();
    colors_ = COLORS;
}

int Palette::colorIndex(const std::optional<Color>& color) const {
    if (!color) return -1;
    if (colors_ >= 256) {
        const int r = cubeLevel(color->red), g = cubeLevel(color->green),
                  b = cubeLevel(color->blue);
        // Greys look better on the grey ramp than in the cube.
        if (r == g && g == b && r != 0 && r != 5) {
            return 232 + static_cast<int>(std::lround(color->red * 23));
        }
        return 16 + 36 * r + 6 * g + b;
    }
    const bool r = color->red >= 0.5, g = color->green >= 0.5, b = color->blue >= 0.5;
    return (r ? COLOR_RED : 0) | (g ? COLOR_GREEN : 0) | (b ? COLOR_BLUE : 0);
}

int Palette::pair(const std::optional<Color>& foreground, const std::optional<Color>& background) {
    if (!hasColors_) return 0;
    const int pairNumber = alloc_pair(colorIndex(foreground), colorIndex(background));
    return pairNumber < 0 ? 0 : pairNumber;
}

}  // namespace tarnwick
