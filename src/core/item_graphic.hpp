#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/color.hpp"

namespace tarnwick {

// What a row draws in place of its value, as data: a stacked bar of shares of a total, each in
// its colour, or a named image. The screens turn it into views.
struct ItemGraphic {
    std::vector<ColoredValue> segments;
    double total = 0;
    std::optional<std::string> imageName;

    using ColorForType = std::function<std::optional<Color>(int)>;
    // Segment i takes the colour of type i.
    static ItemGraphic bar(const std::vector<double>& values, double total,
                           const ColorForType& colorForType) {
        ItemGraphic graphic;
        graphic.total = total;
        for (std::size_t i = 0; i < values.size(); ++i)
            graphic.segments.push_back({values[i], colorForType(static_cast<int>(i))});
        return graphic;
    }
    static ItemGraphic image(std::string name) {
        ItemGraphic graphic;
        graphic.imageName = std::move(name);
        return graphic;
    }
};

}  // namespace tarnwick
