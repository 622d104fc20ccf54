// The inspector's frames: what the top screen shows, laid out and painted, and repainted only
// where a refresh changed it.

#include <curses.h>
#include <malloc.h>

#include "foundation/bundle.hpp"
#include "foundation/display_text.hpp"
#include "kit/row_filter.hpp"
#include "tui/help_overlay.hpp"
#include "tui/inspector.hpp"
#include "tui/row_painter.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {
namespace {

std::string versionText() {
    Bundle& bundle = Bundle::main();
    return "Tarnwick " +
           bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("?") + " (" +
           bundle.objectForInfoDictionaryKey(kCFBundleVersionKey).value_or("?") + ")";
}

}  // namespace

std::vector<Entry> Inspector::entries(TableViewController& table) {
    std::vector<Entry> list;
    for (const auto& section : visibleSections(table)) {
        list.push_back({true, {section.section, 0}});
        for (const int r : section.rows)
            list.push_back({false, {section.section, r}});
    }
    return list;
}

std::string Inspector::bottomLine() const {
    return displayText(prompt_ ? "/" + *prompt_ : message_);
}

int Inspector::bodyHeight() const {
    return std::max(1, LINES - 2 - (bottomLine().empty() ? 0 : 1));
}

void Inspector::drawTable(TableViewController& table, bool sameScreen) {
    const auto list = entries(table);
    const int height = bodyHeight();
    // A new screen starts with nothing shown (draw() forgot it); a reload that changed the number
    // of rows invalidates what was shown by position.
    if (shown_.rows.size() != list.size()) shown_.rows.assign(list.size(), {});
    // A timer's reload of its live rows, with nothing typed since, leaves every other row as the
    // last draw showed it: those are not configured again.
    const TableView::PendingReload pending = table.tableView()->takePendingReload();
    const bool keepOtherRows =
        sameScreen && !reconfigureAll_ && !pending.everything && table.filterText().empty();
    // Each row is configured at most once per draw, when it is first needed, and wrapped only
    // when it differs from what the last draw showed in its place.
    std::vector<std::optional<LaidOutRow>> rows(list.size());
    std::vector<bool> changed(list.size(), true);
    const RowAt rowAt = [&](int i) -> const LaidOutRow& {
        const auto index = static_cast<std::size_t>(i);
        auto& row = rows[index];
        if (row) return *row;
        const Entry& entry = list[index];
        if (auto& before = shown_.rows[index];
            before && keepOtherRows && (entry.header || !pending.rows.contains(entry.path))) {
            row = std::move(before);
            changed[index] = false;
            return *row;
        }
        RowContent content;
        if (entry.header) {
            content.title = table.titleForHeaderInSection(entry.path.section);
        } else {
            content = rowContent(table, entry.path);
        }
        if (auto& before = shown_.rows[index]; before && before->content == content) {
            row = std::move(before);
            changed[index] = false;
        } else {
            RowPainter::Layout layout =
                entry.header ? RowPainter::Layout{} : RowPainter::layout(content, COLS);
            row = LaidOutRow{std::move(content), std::move(layout)};
        }
        return *row;
    };
    keepSelectionVisible(scroll_[&table], list, height,
                         [&](int entry) { return rowAt(entry).layout.lines; });
    const ScrollState& state = scroll_[&table];
    std::vector<std::pair<int, int>> placed;
    for (int i = state.top, y = 1; i < static_cast<int>(list.size()) && y < 1 + height; ++i) {
        placed.emplace_back(y, i);
        y += rowAt(i).layout.lines;
    }
    // A refresh that moves nothing repaints only the rows whose content changed; anything else
    // repaints the whole body.
    const bool onlyChanged =
        sameScreen && placed == shown_.placed && state.selected == shown_.selected;
    if (sameScreen && !onlyChanged) clearLines(1, height);
    for (const auto& [y, i] : placed) {
        if (onlyChanged && !changed[static_cast<std::size_t>(i)]) continue;
        const LaidOutRow& row = *rows[static_cast<std::size_t>(i)];
        const int lines = std::min(row.layout.lines, 1 + height - y);
        if (onlyChanged) clearLines(y, lines);
        if (list[static_cast<std::size_t>(i)].header) {
            painter_.paintHeader(row.content.title, y, COLS);
        } else {
            painter_.paint(row.content, row.layout, y, COLS, i == state.selected, lines);
        }
    }
    if (list.empty() && !table.filterText().empty()) {
        attron(A_DIM);
        mvaddnstr(1, 2, displayText("No row contains " + table.filterText()).c_str(), COLS - 3);
        attroff(A_DIM);
    }
    shown_.selected = state.selected;
    shown_.placed = std::move(placed);
    shown_.rows = std::move(rows);
}

void Inspector::clearLines(int y, int count) {
    for (int line = y; line < y + count; ++line) {
        move(line, 0);
        clrtoeol();
    }
}

Inspector::Bars Inspector::currentBars() {
    Bars bars;
    const auto& stack = nav().viewControllers();
    if (stack.size() > 1)
        bars.back = "‹ " + displayText(stack[stack.size() - 2]->title().value_or("Back"));
    const auto& top = nav().topViewController();
    const auto* table = dynamic_cast<const TableViewController*>(top.get());
    bars.title = displayText(
        decoratedTitle(top->title(), table ? table->titleNotes() : std::vector<std::string>{}));
    for (const auto& tab : app_.rootViewController()->viewControllers())
        bars.tabs.push_back(tab->viewControllers().front()->title().value_or(""));
    bars.selectedTab = app_.rootViewController()->selectedIndex();
    return bars;
}

void Inspector::drawTitleBar(const Bars& bars) {
    attron(A_REVERSE);
    mvhline(0, 0, ' ', COLS);
    if (!bars.back.empty()) mvaddstr(0, 1, bars.back.c_str());
    mvaddstr(0, std::max(0, (COLS - displayWidth(bars.title)) / 2), bars.title.c_str());
    attroff(A_REVERSE);
}

void Inspector::drawTabBar(const Bars& bars) {
    if (const std::string bottom = bottomLine(); !bottom.empty()) {
        mvaddnstr(LINES - 2, 1, bottom.c_str(), COLS - 3);
        // The prompt's cursor: where the next typed character goes.
        if (prompt_)
            mvaddch(LINES - 2, std::min(COLS - 1, 1 + displayWidth(bottom)), ' ' | A_REVERSE);
    }
    move(LINES - 1, 0);
    clrtoeol();
    for (std::size_t i = 0; i < bars.tabs.size(); ++i) {
        const bool current = i == bars.selectedTab;
        const std::string number = std::to_string(i + 1);
        const std::string label = " " + number + " " + bars.tabs[i] + " ";
        if (current) attron(A_REVERSE | A_BOLD);
        addstr(label.c_str());
        if (current) attroff(A_REVERSE | A_BOLD);
        addstr(" ");
    }
    attron(A_DIM);
    const std::string help = keyHint(bars.tabs.size());
    if (getcurx(stdscr) + displayWidth(help) + 1 < COLS)
        mvaddstr(LINES - 1, COLS - displayWidth(help) - 1, help.c_str());
    attroff(A_DIM);
}

void Inspector::draw() {
    // What was typed since the last frame filters the rows once, however many keys it took.
    applyTypedFilter();
    if (help_) {
        paintHelp(helpKeys(tabCount()), versionText());
        refresh();
        dirty_ = false;
        return;
    }
    auto* table = screen();
    // A refresh of the screen the terminal already shows keeps what is on it.
    const bool sameScreen = table && table == shown_.table && COLS == shown_.columns &&
                            LINES == shown_.lines && bottomLine() == shown_.message;
    if (!sameScreen) {
        // A screen that came or went may have let go of much (a closed screen's rows, what an
        // evaluation here read): that goes back to the system, so the inspector shrinks again to
        // what it shows.
        ::malloc_trim(0);
        erase();
        shown_ = ShownFrame{};
        shown_.table = table;
        shown_.columns = COLS;
        shown_.lines = LINES;
        shown_.message = bottomLine();
    }
    if (Bars bars = currentBars(); !sameScreen || bars != shown_.bars) {
        drawTitleBar(bars);
        drawTabBar(bars);
        shown_.bars = std::move(bars);
    }
    if (table) drawTable(*table, sameScreen);
    refresh();
    dirty_ = false;
    reconfigureAll_ = false;
}

void Inspector::repaintAll() {
    shown_ = ShownFrame{};
}

}  // namespace tarnwick
