/*
 * Turns the key table into label and text rows and paints them over the whole terminal. helpKeys
 * splits descriptions at line breaks, so paintHelp can give each pair exactly one line.
 */
#include "tui/help_overlay.hpp"

#include <curses.h>

#include <algorithm>
#include <utility>

#include "tui/key_table.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {

std::vector<std::pair<std::string, std::string>> helpKeys(std::size_t tabs) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& binding : keyBindings(tabs)) {
        if (binding.label.empty()) continue;
        std::string label = binding.label;
        std::size_t start = 0;
        // The exchange hands the label to the first row and leaves it empty for the rest: "x" with
        // "a\nb" gives ("x", "a") and ("", "b").
        for (std::size_t end; (end = binding.description.find('\n', start)) != std::string::npos;
             start = end + 1) {
            keys.emplace_back(std::exchange(label, ""),
                              binding.description.substr(start, end - start));
        }
        keys.emplace_back(label, binding.description.substr(start));
    }
    return keys;
}

void paintHelp(const std::vector<std::pair<std::string, std::string>>& keys,
               const std::string& version) {
    erase();
    int keyColumns = 0;
    // Measured in display columns, not bytes, so the descriptions line up.
    for (const auto& [key, what] : keys)
        keyColumns = std::max(keyColumns, displayWidth(key));
    attron(A_REVERSE);
    mvhline(0, 0, ' ', COLS);
    const std::string title = "Help · " + version;
    mvaddstr(0, std::max(0, (COLS - displayWidth(title)) / 2), title.c_str());
    attroff(A_REVERSE);
    int y = 2;
    for (const auto& [key, what] : keys) {
        // Keeps a blank line above the footer: with 24 lines, rows 2 to 21 are used and further
        // keys are not drawn.
        if (y >= LINES - 2) break;
        attron(A_BOLD);
        mvaddnstr(y, 2, key.c_str(), COLS - 2);
        attroff(A_BOLD);
        if (4 + keyColumns < COLS)
            mvaddnstr(y, 4 + keyColumns, what.c_str(), COLS - 4 - keyColumns);
        ++y;
    }
    attron(A_DIM);
    mvaddnstr(LINES - 1, 2, "Any key closes this help.", COLS - 2);
    attroff(A_DIM);
}

}  // namespace tarnwick
