/*
 * Moves a selection through a list in which headers and rows are mixed, and scrolls to follow it.
 * The functions work on entry indexes and keep no state of their own; the caller holds it and
 * passes it in.
 */
#include "tui/selection.hpp"

#include <cstdlib>

namespace tarnwick {

int movedSelection(const std::vector<Entry>& list, int selected, int steps) {
    const int count = static_cast<int>(list.size());
    const int direction = steps < 0 ? -1 : 1;
    int index = selected;
    for (int remaining = std::abs(steps); remaining > 0;) {
        int next = index + direction;
        while (next >= 0 && next < count && list[static_cast<std::size_t>(next)].header)
            next += direction;
        if (next < 0 || next >= count) break;
        // Taken over only once a row is found, so running off the end past trailing headers leaves
        // the last row selected.
        index = next;
        --remaining;
    }
    return index;
}

void keepSelectionVisible(ScrollState& state, const std::vector<Entry>& list, int height,
                          const std::function<int(int entry)>& linesOf) {
    const int count = static_cast<int>(list.size());
    const auto isHeader = [&](int i) { return list[static_cast<std::size_t>(i)].header; };
    // The list may have shrunk or changed since the last call. One without rows leaves the
    // selection at -1 and the scrolling untouched.
    if (state.selected < 0 || state.selected >= count || isHeader(state.selected)) {
        state.selected = -1;
        for (int i = 0; i < count; ++i) {
            if (!isHeader(i)) {
                state.selected = i;
                break;
            }
        }
    }
    if (state.selected < 0) return;
    const int wantedTop =
        state.selected > 0 && isHeader(state.selected - 1) ? state.selected - 1 : state.selected;
    if (wantedTop < state.top) state.top = wantedTop;
    int used = 0;
    for (int i = state.top; i <= state.selected; ++i)
        used += isHeader(i) ? 1 : linesOf(i);
    // Drops entries from the top until the selection fits: with height 10, 3-line rows, top 0 and
    // selection 4, 15 lines shrink to 9 and top becomes 2. A selected row taller than the screen
    // ends up at the top.
    while (used > height && state.top < state.selected) {
        used -= isHeader(state.top) ? 1 : linesOf(state.top);
        ++state.top;
    }
}

std::optional<int> nextMatchingRow(const std::vector<Entry>& list, int selected, int direction,
                                   const std::function<bool(int entry)>& matches) {
    const int count = static_cast<int>(list.size());
    for (int step = 1; step <= count; ++step) {
        // Adding count keeps the index positive: one step back from 0 in 5 entries gives 4. A
        // valid selection is itself tried last.
        const int i = ((selected + direction * step) % count + count) % count;
        if (!list[static_cast<std::size_t>(i)].header && matches(i)) return i;
    }
    return std::nullopt;
}

}  // namespace tarnwick
