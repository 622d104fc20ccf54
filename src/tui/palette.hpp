#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "foundation/color.hpp"

namespace tarnwick {

// Colour pairs for the terminal: the nearest of the 256 or 8 colours it offers.
class Palette {
  public:
    // Without colours (NO_COLOR, --no-color) every pair is the terminal's own.
    explicit Palette(bool colors = true) : wanted_(colors) {}
    void start();
    bool hasColors() const { return hasColors_; }
    // A colour pair with the given foreground and background; none means the terminal's own.
    int pair(const std::optional<Color>& foreground, const std::optional<Color>& background);

  private:
    int pairNumber(const std::optional<Color>& foreground, const std::optional<Color>& background);
    int colorIndex(const std::optional<Color>& color) const;
    bool wanted_;
    bool hasColors_ = false;
    int colors_ = 0;
    // Pairs already asked for, by their two colours: a redraw asks for the same few many times.
    std::unordered_map<std::uint64_t, int> pairs_;
    // The pair asked for last: a graph asks for the same one cell after cell.
    struct LastPair {
        std::optional<Color> foreground;
        std::optional<Color> background;
        int pair;
    };
    std::optional<LastPair> last_;
};

}  // namespace tarnwick
