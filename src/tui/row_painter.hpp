#pragma once

#include <string>
#include <vector>

#include "render/screen_content.hpp"
#include "tui/palette.hpp"

namespace tarnwick {

// A figure over time in braille, `lines` lines of `columns` cells, four dots high and two wide
// each: one dot column per value while they fit, else per mean of the values it covers; the
// area under the figure is filled, from the bottom.
std::vector<std::wstring> brailleLines(const SeriesContent& series, int columns, int lines);

// Draws the rows that the screens configured; decides nothing about their content.
class RowPainter {
  public:
    explicit RowPainter(Palette& palette) : palette_(palette) {}

    // A row's texts wrapped for a terminal of the given width, once for measuring and drawing.
    struct Layout {
        std::vector<std::string> title;
        std::vector<std::string> value;
        int titleColumns = 0;
        int valueColumns = 0;
        int lines = 1;
    };
    static Layout layout(const RowContent& row, int columns);
    // The number of lines a row takes on a terminal of the given width.
    static int lines(const RowContent& row, int columns) { return layout(row, columns).lines; }
    // Draws the row from line y, showing at most maxLines of it.
    void paint(const RowContent& row, const Layout& layout, int y, int columns, bool selected,
               int maxLines);
    void paintHeader(const std::optional<std::string>& header, int y, int columns);

  private:
    // One cell of a graph: its glyph (none where nothing covers it) and colour pair.
    struct GraphCell {
        int pair = 0;
        wchar_t glyph = 0;
        bool operator==(const GraphCell&) const = default;
    };
    GraphCell graphCell(const ViewContent& graph, bool picture, int line, int column);
    void paintGraph(const ViewContent& graph, int y, int x, int lines);
    void paintSeries(const SeriesContent& series, int y, int x, int columns, int lines,
                     int maxLines);
    void paintText(const RowContent& row, const Layout& layout, int y, bool selected, int maxLines);
    Palette& palette_;
};

}  // namespace tarnwick
