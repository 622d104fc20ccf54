#include "tui/selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

// A table laid out as "H" (header) and "r" (row) entries.
std::vector<Entry> layout(const std::string& shape) {
    std::vector<Entry> list;
    for (char c : shape)
        list.push_back({c == 'H', {0, static_cast<int>(list.size())}});
    return list;
}

TEST(SelectionTest, MovesOverRowsSkippingHeadersAndStopsAtTheEnds) {
    const auto list = layout("HrrHrHHr");
    struct Case {
        int from, steps, to;
    } cases[] = {
        {1, 1, 2},         // within a section
        {2, 1, 4},         // over a header
        {4, 1, 7},         // over two headers
        {7, 1, 7},         // past the last row: stays
        {1, -1, 1},        // above the first row: stays
        {7, -1000000, 1},  // Home
        {1, 1000000, 7},   // End
        {-1, 1, 1},        // no selection yet: the first row
        {7, -2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(movedSelection(list, c.from, c.steps), c.to) << c.from << " by " << c.steps;
    EXPECT_EQ(movedSelection(layout("HH"), -1, 1), -1);
}

TEST(SelectionTest, KeepsTheSelectionOnARowAndInViewWithItsHeader) {
    const auto list = layout("HrrrHrrr");
    const auto oneLine = [](int) { return 1; };
    ScrollState state{0, 0};  // on a header: moves to the first row
    keepSelectionVisible(state, list, 3, oneLine);
    EXPECT_EQ(state.selected, 1);
    EXPECT_EQ(state.top, 0);

    state = {7, 0};  // the last row in three lines scrolls it to the bottom
    keepSelectionVisible(state, list, 3, oneLine);
    EXPECT_EQ(state.top, 5);

    state = {5, 6};  // a section's first row comes back with its header
    keepSelectionVisible(state, list, 3, oneLine);
    EXPECT_EQ(state.top, 4);

    state = {3, 0};  // rows of two lines take twice the room
    keepSelectionVisible(state, list, 4, [](int) { return 2; });
    EXPECT_EQ(state.top, 2);

    state = {9, 9};  // past the list after a filter shrank it
    keepSelectionVisible(state, list, 3, oneLine);
    EXPECT_EQ(state.selected, 1);
    EXPECT_EQ(state.top, 0);
}

TEST(SelectionTest, FindsTheNextMatchGoingRoundOnce) {
    const auto list = layout("HrrHrr");
    const auto on = [](std::initializer_list<int> rows) {
        return
            [rows](int entry) { return std::find(rows.begin(), rows.end(), entry) != rows.end(); };
    };
    EXPECT_EQ(nextMatchingRow(list, 1, 1, on({4})), 4);
    EXPECT_EQ(nextMatchingRow(list, 4, 1, on({1})), 1);                // round past the end
    EXPECT_EQ(nextMatchingRow(list, 1, -1, on({5})), 5);               // backwards round the start
    EXPECT_EQ(nextMatchingRow(list, 2, 1, on({2})), 2);                // itself, once round
    EXPECT_EQ(nextMatchingRow(list, 1, 1, on({0, 3})), std::nullopt);  // headers never match
}

}  // namespace
}  // namespace tarnwick
