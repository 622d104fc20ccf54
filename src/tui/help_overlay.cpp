#include "tui/help_overlay.hpp"

#include <curses.h>

#include <algorithm>

#include "tui/text_layout.hpp"

namespace tarnwick {

std::vector<std::pair<std::string, std::string>> helpKeys(
    const std::vector<ScreenCommand>& screenCommands) {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"↑ ↓  j k", "move the selection"},
        {"PgUp PgDn", "move half a screen"},
        {"Home End  g G", "first or last row"},
        {"Enter → l", "open the selected row"},
        {"Backspace ← h", "go back"},
        {"Esc", "clear the filter, else go back"},
        {"Tab Shift-Tab 1-3", "switch tabs"},
        {"/", "find: show only the rows containing what you type"},
        {"", "(Enter keeps the filter, Esc clears it)"},
        {"n N", "next or previous match"},
    };
    for (const auto& command : screenCommands)
        keys.emplace_back(std::string(1, command.key), command.description);
    keys.insert(keys.end(),
                {{"? F1", "this help"}, {"Ctrl-L", "repaint the terminal"}, {"q Ctrl-C", "quit"}});
    return keys;
}

void paintHelp(const std::vector<std::pair<std::string, std::string>>& keys,
               const std::string& version) {
    erase();
    int keyColumns = 0;
    for (const auto& [key, what] : keys)
        keyColumns = std::max(keyColumns, displayWidth(key));
    attron(A_REVERSE);
    mvhline(0, 0, ' ', COLS);
    const std::string title = "Help · " + version;
    mvaddstr(0, std::max(0, (COLS - displayWidth(title)) / 2), title.c_str());
    attroff(A_REVERSE);
    int y = 2;
    for (const auto& [key, what] : keys) {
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
