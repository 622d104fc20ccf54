#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// A colour with components from 0 to 1; the platform's named colours carry their name.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    std::string name;

    static Color greenColor() { return {0.0, 1.0, 0.0, 1, "greenColor"}; }
    static Color redColor() { return {1.0, 0.0, 0.0, 1, "redColor"}; }
    static Color orangeColor() { return {1.0, 0.5, 0.0, 1, "orangeColor"}; }
    static Color blueColor() { return {0.0, 0.0, 1.0, 1, "blueColor"}; }
    static Color yellowColor() { return {1.0, 1.0, 0.0, 1, "yellowColor"}; }
    static Color lightGrayColor() { return {2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1, "lightGrayColor"}; }

    bool operator==(const Color& other) const {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
};

// A share of a whole drawn in its colour (no colour: the background shows).
struct ColoredValue {
    double value = 0;
    std::optional<Color> color;
};

}  // namespace tarnwick
