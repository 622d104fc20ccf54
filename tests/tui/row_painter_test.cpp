#include "tui/row_painter.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace tarnwick {
namespace {

// Row heights in lines: explicit heights by the fixed scale, bars in one line, text as wrapped.
TEST(RowPainter, LinesFollowTheRowsConfiguration) {
    std::setlocale(LC_ALL, "C.UTF-8");
    RowContent logo;
    logo.height = 200;
    logo.graph = ViewContent{};
    EXPECT_EQ(RowPainter::lines(logo, 80), 20);

    RowContent bar;
    bar.graph = ViewContent{};
    EXPECT_EQ(RowPainter::lines(bar, 80), 1);

    RowContent swap;
    swap.title = "Swap";
    swap.value = "av: 0 B enc: 0 B ps: 4.0 kB\n used: 0 B total: 0 B";
    swap.titleLines = 2;
    swap.valueLines = 2;
    EXPECT_EQ(RowPainter::lines(swap, 80), 2);

    RowContent empty;
    EXPECT_EQ(RowPainter::lines(empty, 80), 1);

    RowContent crowded;
    crowded.title = "Kernel Version";
    crowded.value = std::string(200, 'x');
    crowded.titleLines = 2;
    crowded.valueLines = 3;
    EXPECT_EQ(RowPainter::lines(crowded, 60), 3);
}

// The history graph in braille: the newest value at the right edge, the area under it filled
// from the bottom, one dot column per value until they no longer fit.
TEST(RowPainter, HistoryInBraille) {
    SeriesContent series{{{1, 100}, {2, 0}, {3, 50}}, 0, 100};
    RowContent row;
    row.series = series;
    row.height = 20;
    EXPECT_EQ(RowPainter::lines(row, 80), 2);
    // Two lines of three cells: eight dots high, six wide; the values take the last three.
    const auto lines = brailleLines(series, 3, 2);
    ASSERT_EQ(lines.size(), 2u);
    // Cell 1 holds the full column on its right; cell 2 the empty and the half column.
    EXPECT_EQ(lines[0], (std::wstring{L'\u2800', L'\u28B8', L'\u2800'}));
    EXPECT_EQ(lines[1], (std::wstring{L'\u2800', L'\u28B8', L'\u28B8'}));
    // Twelve values in two cells (four dot columns): the means of three each.
    SeriesContent many{{}, 0, 100};
    for (int i = 0; i < 12; ++i)
        many.points.push_back({static_cast<double>(i), i < 6 ? 100.0 : 0.0});
    const auto squeezed = brailleLines(many, 2, 1);
    EXPECT_EQ(squeezed, (std::vector<std::wstring>{std::wstring{L'\u28FF', L'\u2800'}}));
    EXPECT_EQ(brailleLines(SeriesContent{}, 4, 1),
              (std::vector<std::wstring>{std::wstring(4, L'\u2800')}));
}

}  // namespace
}  // namespace tarnwick
