#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "kit/table_view.hpp"

namespace tarnwick {

// One line-group of a table as the inspector lays it out: a section header or a row.
struct Entry {
    bool header;
    IndexPath path;
};

// Where a table's selection and scrolling stand, by entry index.
struct ScrollState {
    int selected = -1;  // the selected row; never a header
    int top = 0;        // the first entry shown
};

// The entry `steps` rows away from `selected` (negative: upwards), skipping headers and
// stopping at the first or last row; `selected` itself when no row lies that way.
int movedSelection(const std::vector<Entry>& list, int selected, int steps);

// Puts the selection on a row (the first, when it is on none) and scrolls so that it shows in
// `height` lines, together with its section's header when it is the section's first row.
// `linesOf(entry)` tells how many lines an entry takes.
void keepSelectionVisible(ScrollState& state, const std::vector<Entry>& list, int height,
                          const std::function<int(int entry)>& linesOf);

// The next row after `selected` (direction 1) or before it (-1) that `matches`, going round the
// list once; none when no row does.
std::optional<int> nextMatchingRow(const std::vector<Entry>& list, int selected, int direction,
                                   const std::function<bool(int entry)>& matches);

}  // namespace tarnwick
