#pragma once

#include "kit/geometry.hpp"

namespace tarnwick {

// The main screen. Its width in points is set by the renderer that shows the screens.
class Screen {
  public:
    static Screen& mainScreen();
    Rect bounds() const { return {0, 0, width_, height_}; }
    void setSize(double width, double height) {
        width_ = width;
        height_ = height;
    }

  private:
    double width_ = 390;
    double height_ = 844;
};

}  // namespace tarnwick
