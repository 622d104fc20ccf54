#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/color.hpp"
#include "kit/geometry.hpp"
#include "kit/series_view.hpp"
#include "kit/view.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

// A view of a row's accessory or graph, flattened for the renderers: frames in points, relative
// to the graph's container.
struct ViewContent {
    Rect frame;
    std::optional<Color> color;
    double cornerRadius = 0;
    double alpha = 1;
    std::shared_ptr<const Image> image;  // for images
    Rect imageRect;                      // where the picture lies inside the frame
    std::vector<ViewContent> subviews;
    // Images compare by identity: a new picture counts as a change.
    bool operator==(const ViewContent&) const = default;
};

// A figure over time, as a history row shows it.
struct SeriesContent {
    std::vector<TimedValue> points;
    double minimum = 0;
    double maximum = 0;
    bool operator==(const SeriesContent&) const = default;
};

struct RowContent {
    std::optional<std::string> title;
    std::optional<std::string> value;
    int titleLines = 1;
    int valueLines = 1;
    std::optional<Color> marker;        // the colour disc at the row's end
    std::optional<RowVerdict> verdict;  // for a fact's row
    bool disclosure = false;
    std::optional<ViewContent> graph;
    std::optional<SeriesContent> series;
    double height = -1;
    bool operator==(const RowContent&) const = default;
};

struct SectionContent {
    std::optional<std::string> header;
    std::vector<RowContent> rows;
};

struct ScreenContent {
    std::optional<std::string> title;
    std::vector<std::string> notes;  // how the rows are shown: a filter, an order, a selection
    std::vector<SectionContent> sections;
};

ViewContent viewContent(const View& view);
// Configures one row through the screen's own callbacks and records what it shows.
RowContent rowContent(TableViewController& screen, IndexPath indexPath);
// Every section and row that the screen shows (all of them, or those its filter keeps).
ScreenContent screenContent(TableViewController& screen);

}  // namespace tarnwick
