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

}  // namespace
}  // namespace tarnwick
