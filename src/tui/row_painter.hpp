#pragma once

#include "render/screen_content.hpp"
#include "tui/palette.hpp"

namespace tarnwick {

// Draws the rows that the screens configured; decides nothing about their content.
class RowPainter {
  public:
    explicit RowPainter(Palette& palette) : palette_(palette) {}

    // The number of lines a row takes on a terminal of the given width.
    static int lines(const RowContent& row, int columns);
    // Draws the row from line y, showing at most maxLines of it.
    void paint(const RowContent& row, int y, int columns, bool selected, int maxLines);
    void paintHeader(const std::optional<std::string>& header, int y, int columns);

  private:
    void paintGraph(const ViewContent& graph, int y, int x, int lines);
    void paintText(const RowContent& row, int y, int columns, bool selected, int maxLines);
    Palette& palette_;
};

}  // namespace tarnwick
