/*
 * Renders a ScreenContent either as plain text lines or as one JSON document. Both forms walk the
 * sections and their rows in order; the text form flattens a graph or series into one line of
 * characters, while the JSON form keeps the graph's view tree and the series' points. Nested views
 * are handled by recursion, parent before children. Each call builds its output in local objects
 * and shares only constant tables, so calls do not affect one another.
 */
#include "render/screen_renderers.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "foundation/display_text.hpp"
#include "foundation/text.hpp"
#include "render/json_writer.hpp"

namespace tarnwick {
namespace {

// Counted in UTF-16 units from the end of the two-space row indent, so values start after 32
// characters and their continuation lines are indented by this number plus 2.
constexpr std::size_t kTitleColumn = 30;

}  // namespace

// Matches by colour name alone: a colour that is unnamed or not in the table becomes 'o', and a
// missing one a blank. Bars and row markers both use it, so a marker's glyph can be looked up in
// the bar.
char colorGlyph(const std::optional<Color>& color) {
    if (!color) return ' ';
    static const std::pair<const char*, char> kGlyphs[] = {
        {"lightGrayColor", '.'}, {"greenColor", '#'}, {"orangeColor", '='},
        {"blueColor", '+'},      {"redColor", '%'},   {"yellowColor", '*'},
    };
    for (const auto& [name, glyph] : kGlyphs) {
        if (color->name == name) return glyph;
    }
    return 'o';
}

namespace {

// originX is the parent's left edge in points and scale is characters per point. Children are
// painted after their parent and in order, so a later view overwrites what lies under it.
void paint(const ViewContent& view, double originX, double scale, std::string& line) {
    const double x = originX + view.frame.x;
    if (view.image) {
        const std::string label = "[Vexmoor logo]";
        // Clamped before the conversion, because a negative double has no valid size_t value. A
        // label starting left of the line is thus moved to column 0, not cut.
        const auto start = static_cast<std::size_t>(std::max(0.0, (x + view.imageRect.x) * scale));
        for (std::size_t i = 0; i < label.size() && start + i < line.size(); ++i)
            line[start + i] = label[i];
    } else if (view.color) {
        // Both edges are rounded down and the end is exclusive, so neighbours sharing an edge
        // neither overlap nor leave a gap. At 0.2 characters per point, a view from 12 to 37 fills
        // columns 2 to 6; one whose edges round to the same column is not drawn.
        const auto from = static_cast<long>(std::floor(x * scale));
        const auto to = static_cast<long>(std::floor((x + view.frame.width) * scale));
        for (long c = std::max(0L, from); c < to && c < static_cast<long>(line.size()); ++c) {
            line[static_cast<std::size_t>(c)] = colorGlyph(view.color);
        }
    }
    for (const auto& sub : view.subviews)
        paint(sub, x, scale, line);
}

std::string colorName(const Color& color) {
    return color.name.empty() ? "custom" : color.name;
}

// Frames are written as stored, without adding the parent's origin as paint does. The image key
// appears only for a view with an image, whereas color is always present and may be null.
void writeView(JsonWriter& json, const ViewContent& view) {
    json.beginObject();
    json.key("frame")
        .beginArray()
        .value(view.frame.x)
        .value(view.frame.y)
        .value(view.frame.width)
        .value(view.frame.height)
        .endArray();
    json.key("color");
    if (view.color) {
        json.value(colorName(*view.color));
    } else {
        json.null();
    }
    json.key("cornerRadius").value(view.cornerRadius);
    json.key("alpha").value(view.alpha);
    if (view.image) {
        const Rect& r = view.imageRect;
        json.key("image")
            .beginArray()
            .value(r.x)
            .value(r.y)
            .value(r.width)
            .value(r.height)
            .endArray();
    }
    json.key("subviews").beginArray();
    for (const auto& sub : view.subviews)
        writeView(json, sub);
    json.endArray();
    json.endObject();
}

// Bar segments in their order: the coloured views after the track, which was added first.
void writeSegments(JsonWriter& json, const ViewContent& graph) {
    json.beginArray();
    // Runs from the last subview down to index 1, leaving out the track at 0: four subviews give
    // 3, 2, 1. Comparing before decrementing keeps the unsigned index from wrapping when there are
    // no subviews.
    for (std::size_t i = graph.subviews.size(); i-- > 1;) {
        const auto& segment = graph.subviews[i];
        json.beginObject().key("end").value(segment.frame.width).key("color");
        json.value(segment.color ? colorName(*segment.color) : "none").endObject();
    }
    json.endArray();
}

// Eight heights of block per character, the oldest values at the left.
std::string paintSeries(const SeriesContent& series, int columns) {
    static const char* const kBlocks[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    std::vector<double> values;
    for (const auto& point : series.points)
        values.push_back(point.value);
    const auto shown = bucketMeans(values, static_cast<std::size_t>(columns));
    // Padding on the left keeps the newest value at the right edge. The subtraction is unsigned,
    // so it needs bucketMeans to return no more than columns values.
    std::string line(static_cast<std::size_t>(columns) - shown.size(), ' ');
    // The blocks take several bytes each, so they are appended, not written by index as in paint.
    // The height must stay within 0 to 8, the table's nine entries.
    for (const double value : shown)
        line += kBlocks[scaledHeight(value, series.minimum, series.maximum, 8)];
    return line;
}

void writeSeries(JsonWriter& json, const SeriesContent& series) {
    json.beginObject().key("minimum").value(series.minimum).key("maximum").value(series.maximum);
    json.key("samples").beginArray();
    for (const auto& point : series.points)
        json.beginObject()
            .key("time")
            .value(point.time)
            .key("value")
            .value(point.value)
            .endObject();
    json.endArray().endObject();
}

// A fact's state after its title: a tick or a cross as the inspector shows them, with words for
// the states that are not plainly one of them.
const char* verdictMark(RowVerdict verdict) {
    switch (verdict) {
        case RowVerdict::Holds:
            return " ✓";
        case RowVerdict::Fails:
            return " ✗";
        case RowVerdict::Accepted:
            return " ✗ accepted";
        case RowVerdict::NotVerified:
            return " ? not verified";
        case RowVerdict::NotApplicable:
            return " n/a";
    }
    return "";
}

}  // namespace

// These words are the JSON "state" values, so changing one changes the output that consumers read;
// verdictMark holds the text form's wording separately.
const char* verdictName(RowVerdict verdict) {
    switch (verdict) {
        case RowVerdict::Holds:
            return "passed";
        case RowVerdict::Fails:
            return "failed";
        case RowVerdict::Accepted:
            return "accepted";
        case RowVerdict::NotVerified:
            return "not verified";
        case RowVerdict::NotApplicable:
            return "n/a";
    }
    return "";
}

std::string paintGraph(const ViewContent& graph, int columns) {
    std::string line(static_cast<std::size_t>(std::max(columns, 0)), ' ');
    // Starting at minus the graph's own x cancels the x that paint adds, so the graph's left edge
    // falls on column 0. A graph without width stays blank, which also avoids dividing by zero.
    if (graph.frame.width > 0) paint(graph, -graph.frame.x, columns / graph.frame.width, line);
    return line;
}

std::string renderText(const ScreenContent& screen) {
    std::ostringstream out;
    out << displayText(decoratedTitle(screen.title, screen.notes)) << "\n";
    for (const auto& section : screen.sections) {
        out << "\n" << displayText(section.header.value_or("")) << "\n";
        for (const auto& row : section.rows) {
            std::string line = "  ";
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + a temporary.
            if (row.graph) {
                line.append("[").append(paintGraph(*row.graph, 48)).append("]");
            } else if (row.series) {
                line.append("[").append(paintSeries(*row.series, 60)).append("]");
            } else {
                const std::string title = displayText(row.title.value_or(""));
                line += title;
                // A title of 12 units gets 18 spaces; one of 30 or more gets a single space, so it
                // never touches the value. The comparison comes first because the unsigned
                // subtraction would wrap.
                line += std::string(
                    kTitleColumn > utf16Length(title) ? kTitleColumn - utf16Length(title) : 1, ' ');
                std::string value = displayText(row.value.value_or(""), LineBreaks::Kept);
                const std::string indent = "\n" + std::string(kTitleColumn + 2, ' ');
                // The inserted indent itself begins with a newline, so the search resumes after
                // it; resuming at the same place would find that newline forever.
                for (auto at = value.find('\n'); at != std::string::npos;
                     at = value.find('\n', at + indent.size())) {
                    value.replace(at, 1, indent);
                }
                line += value;
            }
            // A fact's mark says what its colour says; another marker explains a bar's colour.
            if (row.verdict) {
                line += verdictMark(*row.verdict);
            } else if (row.marker) {
                line += std::string("  [") + colorGlyph(row.marker) + "]";
            }
            if (row.disclosure) line += "  >";
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            out << line << "\n";
        }
    }
    return out.str();
}

// Titles, headers, values and notes are passed on as stored, without the displayText step of the
// text form.
std::string renderJson(const ScreenContent& screen) {
    JsonWriter json;
    json.beginObject().key("format").value(kJsonFormat);
    json.key("title").value(screen.title).key("sections").beginArray();
    for (const auto& section : screen.sections) {
        json.beginObject().key("header").value(section.header).key("rows").beginArray();
        for (const auto& row : section.rows) {
            json.beginObject();
            json.key("title").value(row.title).key("value").value(row.value);
            json.key("titleLines").value(row.titleLines).key("valueLines").value(row.valueLines);
            json.key("color");
            if (row.marker) {
                json.value(colorName(*row.marker));
            } else {
                json.null();
            }
            json.key("accessory").value(row.disclosure ? "disclosure" : "none");
            if (row.verdict) {
                // Only Fails and Accepted give false, so an accepted failure still counts as a
                // fact that does not hold; state tells the two apart.
                json.key("fact").value(*row.verdict == RowVerdict::Holds ||
                                       *row.verdict == RowVerdict::NotVerified ||
                                       *row.verdict == RowVerdict::NotApplicable);
                json.key("state").value(verdictName(*row.verdict));
            }
            json.key("height").value(row.height);
            json.key("graph");
            if (row.graph) {
                writeView(json, *row.graph);
                json.key("segments");
                writeSegments(json, *row.graph);
            } else {
                json.null();
            }
            if (row.series) {
                json.key("series");
                writeSeries(json, *row.series);
            }
            json.endObject();
        }
        json.endArray().endObject();
    }
    json.endArray().key("notes").beginArray();
    for (const auto& note : screen.notes)
        json.value(note);
    json.endArray().endObject();
    return json.str() + "\n";
}

}  // namespace tarnwick
