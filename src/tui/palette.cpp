/*
 * Maps optional colours to curses pair numbers, fitting each to what the terminal can show.
 * start() has to run once curses is initialised; until then, or without colours, pair() answers 0.
 * A request is looked up first in the last answer, then in the pairs already known, and only then
 * allocated.
 */
#include "tui/palette.hpp"

#include <curses.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarnwick {
namespace {

// The intensities of the 6 × 6 × 6 colour cube of 256-colour terminals.
constexpr int kCubeLevels[] = {0, 95, 135, 175, 215, 255};

// Returns an index from 0 to 5, not an intensity. A tie keeps the darker level: 115 is 20 away
// from both 95 and 135 and gives 1.
int nearestCubeLevel(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
    }
    return best;
}

int byteOf(double component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

// The squared distance is enough, as results are only compared with each other.
int distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

void Palette::start() {
    hasColors_ = wanted_ && has_colors();
    if (!hasColors_) return;
    start_color();
    // Makes -1 valid as the terminal's own colour, which colorIndex() returns for no colour. It
    // must follow start_color(), which also sets COLORS.
    use_default_colors();
    colors_ = COLORS;
}

int Palette::colorIndex(const std::optional<Color>& color) const {
    if (!color) return -1;
    if (colors_ >= 256) {
        const int r = byteOf(color->red), g = byteOf(color->green), b = byteOf(color->blue);
        const int cr = nearestCubeLevel(r), cg = nearestCubeLevel(g), cb = nearestCubeLevel(b);
        // The grey ramp (8, 18, ... 238) is finer than the cube for greys.
        const int grey = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
        // An average of 128 gives step 12 and level 128, an exact match, while the cube's nearest
        // is 135.
        const int greyLevel = 8 + 10 * grey;
        const bool greyIsCloser =
            distance(r, g, b, greyLevel, greyLevel, greyLevel) <
            distance(r, g, b, kCubeLevels[cr], kCubeLevels[cg], kCubeLevels[cb]);
        // The cube begins at index 16 and the greys at 232: pure red is 16 + 36 * 5 = 196, mid
        // grey 232 + 12 = 244.
        return greyIsCloser ? 232 + grey : 16 + 36 * cr + 6 * cg + cb;
    }
    const bool r = color->red >= 0.5, g = color->green >= 0.5, b = color->blue >= 0.5;
    return (r ? COLOR_RED : 0) | (g ? COLOR_GREEN : 0) | (b ? COLOR_BLUE : 0);
}

int Palette::pair(const std::optional<Color>& foreground, const std::optional<Color>& background) {
    if (!hasColors_) return 0;
    if (last_ && last_->foreground == foreground && last_->background == background) {
        return last_->pair;
    }
    last_ = LastPair{foreground, background, pairNumber(foreground, background)};
    return last_->pair;
}

int Palette::pairNumber(const std::optional<Color>& foreground,
                        const std::optional<Color>& background) {
    const auto key = [](const std::optional<Color>& color) -> std::uint64_t {
        if (!color) return 0;
        // Bit 24 marks a colour as present, so black differs from none, whose key is 0. Each key
        // fits in 32 bits, so two share one 64-bit value.
        return 1u << 24 | static_cast<std::uint64_t>(byteOf(color->red)) << 16 |
               static_cast<std::uint64_t>(byteOf(color->green)) << 8 |
               static_cast<std::uint64_t>(byteOf(color->blue));
    };
    const std::uint64_t both = key(foreground) << 32 | key(background);
    if (const auto known = pairs_.find(both); known != pairs_.end()) return known->second;
    const int pairNumber = alloc_pair(colorIndex(foreground), colorIndex(background));
    // A failed allocation is remembered as pair 0, so it falls back to the default pair and isn't
    // tried again.
    return pairs_[both] = pairNumber < 0 ? 0 : pairNumber;
}

}  // namespace tarnwick
