#include "tui/row_painter.hpp"

#include <curses.h>

#include <algorithm>
#include <cmath>

#include "foundation/display_text.hpp"
#include "render/screen_renderers.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {
namespace {

// Column 0 holds the selection mark, so texts start at column 2.
constexpr int kMargin = 2;

struct Columns {
    int title;
    int value;
};

// The title takes two fifths of the row, the value the rest; accessories sit at the end. A row
// without a value (a fact, a details line) gives its title the whole width.
Columns split(const RowContent& row, int columns) {
    // Each accessory takes a blank and a glyph. On 80 columns a row with a value, a marker and a
    // disclosure has 72 usable columns: 28 for the title, one between, 43 for the value.
    const int accessories = (row.marker ? 2 : 0) + (row.verdict ? 2 : 0) + (row.disclosure ? 2 : 0);
    const int usable = std::max(10, columns - 2 * kMargin - accessories);
    if (row.value.value_or("").empty()) return {usable - 1, 1};
    const int title = std::clamp(usable * 2 / 5, 8, 32);
    return {title, std::max(1, usable - title - 1)};
}

// The colour that shows at a point of a view tree: the topmost view that covers it.
std::optional<Color> colorAt(const ViewContent& view, double x, double y) {
    // A frame is given in its parent's coordinates, so the point is shifted before the subviews
    // are asked. A point outside the frame returns at once, which clips the subviews to their
    // parent.
    const double lx = x - view.frame.x, ly = y - view.frame.y;
    if (lx < 0 || ly < 0 || lx >= view.frame.width || ly >= view.frame.height) return std::nullopt;
    // Later subviews lie on top, hence the reverse order; one that yields no colour lets those
    // below show through.
    for (auto it = view.subviews.rbegin(); it != view.subviews.rend(); ++it) {
        if (auto color = colorAt(*it, lx, ly)) return color;
    }
    if (view.image) {
        const Rect& r = view.imageRect;
        if (lx < r.x || ly < r.y || lx >= r.maxX() || ly >= r.y + r.height) return std::nullopt;
        const auto& image = *view.image;
        // Scales the point to a pixel: 7.5 points into a rectangle 10 wide, with an image 4 pixels
        // wide, is pixel 3. The minimum keeps rounding at the far edge inside the image.
        const int px =
            std::min(image.width - 1, static_cast<int>((lx - r.x) / r.width * image.width));
        const int py =
            std::min(image.height - 1, static_cast<int>((ly - r.y) / r.height * image.height));
        return image.pixels[static_cast<std::size_t>(py * image.width + px)];
    }
    return view.color;
}

// A pass, a failure, a failure accepted as known, a pass of what could be read, and a fact that
// does not apply each read differently without colour.
const char* verdictMark(RowVerdict verdict) {
    switch (verdict) {
        case RowVerdict::Holds:
            return "✓";
        case RowVerdict::Fails:
            return "✗";
        case RowVerdict::Accepted:
            return "~";
        case RowVerdict::NotVerified:
            return "?";
        case RowVerdict::NotApplicable:
            return "–";
    }
    return " ";
}

}  // namespace

RowPainter::Layout RowPainter::layout(const RowContent& row, int columns) {
    Layout layout;
    const bool drawing = row.graph || row.series;
    if (row.height > 0) {
        // A fixed height is rounded up to whole lines: 25 points take 3. Drawings return without
        // wrapped texts, since paint() does not read them for such rows.
        layout.lines = std::max(1, static_cast<int>(std::ceil(row.height / kPointsPerLine)));
        if (drawing) return layout;
    } else if (drawing) {
        return layout;
    }
    const Columns c = split(row, columns);
    layout.titleColumns = c.title;
    layout.valueColumns = c.value;
    layout.title = wrapWords(displayText(row.title.value_or("")), c.title, row.titleLines);
    layout.value =
        wrapWords(displayText(row.value.value_or(""), LineBreaks::Kept), c.value, row.valueLines);
    // Only a row without a fixed height grows with its texts; the longer of title and value
    // decides.
    if (row.height <= 0) {
        layout.lines = std::max<int>(
            {1, static_cast<int>(layout.title.size()), static_cast<int>(layout.value.size())});
    }
    return layout;
}

void RowPainter::paintHeader(const std::optional<std::string>& header, int y, int columns) {
    if (!header || header->empty()) return;
    attron(A_BOLD);
    mvaddnstr(y, kMargin - 1, displayText(*header).c_str(), columns - kMargin);
    attroff(A_BOLD);
}

void RowPainter::paint(const RowContent& row, const Layout& layout, int y, int columns,
                       bool selected, int maxLines) {
    if (selected) mvaddstr(y, 0, "▸");
    if (row.series) {
        // The figure is scaled to all the row's lines even when fewer may be shown, so a row cut
        // off by maxLines keeps its shape instead of being squeezed.
        paintSeries(*row.series, y, kMargin, columns - 2 * kMargin, layout.lines,
                    std::min(layout.lines, maxLines));
    } else if (row.graph) {
        paintGraph(*row.graph, y, kMargin, std::min(layout.lines, maxLines));
    } else {
        paintText(row, layout, y, selected, maxLines);
    }
    if (row.disclosure) mvaddstr(y, columns - 2, "›");
}

void RowPainter::paintText(const RowContent& row, const Layout& layout, int y, bool selected,
                           int maxLines) {
    const auto& title = layout.title;
    const auto& value = layout.value;
    const int valueEnd = kMargin + layout.titleColumns + 1 + layout.valueColumns;
    if (selected) attron(A_REVERSE);
    for (int i = 0; i < maxLines && i < static_cast<int>(title.size()); ++i) {
        mvaddstr(y + i, kMargin, title[static_cast<std::size_t>(i)].c_str());
    }
    if (selected) attroff(A_REVERSE);
    attron(A_DIM);
    for (int i = 0; i < maxLines && i < static_cast<int>(value.size()); ++i) {
        const auto& line = value[static_cast<std::size_t>(i)];
        mvaddstr(y + i, valueEnd - displayWidth(line), line.c_str());
    }
    attroff(A_DIM);
    if (row.marker) {
        const int pair = palette_.pair(row.marker, std::nullopt);
        attron(COLOR_PAIR(pair));
        mvaddstr(y, valueEnd + 1, "●");
        // The verdict in a mark as well, so it reads without colour.
        if (row.verdict) mvaddstr(y, valueEnd + 3, verdictMark(*row.verdict));
        attroff(COLOR_PAIR(pair));
    }
}

RowPainter::GraphCell RowPainter::graphCell(const ViewContent& graph, bool picture, int line,
                                            int column) {
    const double px = (column + 0.5) * kPointsPerColumn;
    // A bar row: its one line shows the bar's middle, in characters where colours are off.
    if (!picture) {
        const auto color = colorAt(graph, px, graph.frame.height / 2);
        if (!palette_.hasColors())
            return {0, color ? static_cast<wchar_t>(colorGlyph(color)) : L'\0'};
        return {palette_.pair(std::nullopt, color), L' '};
    }
    // A picture: two square pixels per cell, the upper as the glyph, the lower behind it.
    const double top = line * kPointsPerLine + kPointsPerLine / 4;
    const auto upper = colorAt(graph, px, top);
    const auto lower = colorAt(graph, px, top + kPointsPerLine / 2);
    if (upper) return {palette_.pair(upper, lower), L'▀'};
    if (lower) return {palette_.pair(lower, std::nullopt), L'▄'};
    return {};
}

void RowPainter::paintGraph(const ViewContent& graph, int y, int x, int lines) {
    const int width = static_cast<int>(std::ceil((graph.frame.width + 2) / kPointsPerColumn));
    const bool picture = lines > 1;
    for (int line = 0; line < lines; ++line) {
        // Neighbouring cells of one glyph and colour pair go out as one run.
        int start = 0;
        GraphCell run = graphCell(graph, picture, line, 0);
        // Goes one step past the last column so that the final run is written as well. Cells A A B
        // give A with length 2 at column 2 and B with length 1 at column 3. Runs without a glyph
        // are skipped and leave the screen as it is.
        for (int column = 1; column <= width; ++column) {
            const GraphCell cell =
                column < width ? graphCell(graph, picture, line, column) : GraphCell{};
            if (column < width && cell == run) continue;
            if (run.glyph) {
                const wchar_t glyph[] = {run.glyph, L'\0'};
                int pair = run.pair;
                cchar_t repeated{};
                // The short parameter cannot hold pairs above 32767, so ncurses gets the full
                // number through the last argument.
                setcchar(&repeated, glyph, A_NORMAL, static_cast<short>(std::min(pair, 32767)),
                         &pair);
                mvhline_set(y + line, x + start, &repeated, column - start);
            }
            start = column;
            run = cell;
        }
    }
}

std::vector<std::wstring> brailleLines(const SeriesContent& series, int columns, int lines) {
    std::vector<double> values;
    values.reserve(series.points.size());
    for (const auto& point : series.points)
        values.push_back(point.value);
    // Two dot columns a cell: the newest value at the right edge.
    const auto dots = static_cast<std::size_t>(std::max(0, 2 * columns));
    const auto shown = bucketMeans(values, dots);
    // U+2800 is the blank braille cell; its low eight bits are zero, so dots can be added with a
    // bitwise or.
    std::vector<std::wstring> rows(
        static_cast<std::size_t>(std::max(0, lines)),
        std::wstring(static_cast<std::size_t>(std::max(0, columns)), L'\u2800'));
    const int height = 4 * lines;
    // The dots of a braille cell, by row from the top, for its left and its right column.
    static constexpr wchar_t kDot[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    // Relies on bucketMeans() returning at most `dots` values, as the subtraction is unsigned.
    // With 10 columns and 6 values the first dot column is 14, in cell 7.
    const std::size_t first = dots - shown.size();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::size_t dot = first + i;
        const int filled = scaledHeight(shown[i], series.minimum, series.maximum, height);
        for (int level = 0; level < filled; ++level) {
            const int fromTop = height - 1 - level;
            rows[static_cast<std::size_t>(fromTop / 4)][dot / 2] |= kDot[fromTop % 4][dot % 2];
        }
    }
    return rows;
}

void RowPainter::paintSeries(const SeriesContent& series, int y, int x, int columns, int lines,
                             int maxLines) {
    const auto rows = brailleLines(series, columns, lines);
    const int pair = palette_.pair(Color::greenColor(), std::nullopt);
    attron(COLOR_PAIR(pair));
    for (int line = 0; line < maxLines && line < static_cast<int>(rows.size()); ++line)
        mvaddwstr(y + line, x, rows[static_cast<std::size_t>(line)].c_str());
    attroff(COLOR_PAIR(pair));
}

}  // namespace tarnwick
