#pragma once

#include <optional>

#include "kit/color.hpp"

namespace tarnwick {

// Colour pairs for the terminal: the nearest of the 256 or 8 colours it offers.
class Palette {
  public:
    void start();
    // A colour pair with the given foreground and background; none means the terminal's own.
    int pair(const std::optional<Color>& foreground, const std::optional<Color>& background);

  private:
    int colorIndex(const std::optional<Color>& color) const;
    bool hasColors_ = false;
    int colors_ = 0;
};

}  // namespace tarnwick
