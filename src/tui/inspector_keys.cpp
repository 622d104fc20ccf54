// The inspector's answers to keys, the find prompt and the mouse: every binding comes from the
// key table, which the help shows too.

#include <curses.h>

#include "kit/row_filter.hpp"
#include "tui/inspector.hpp"
#include "tui/key_table.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {
namespace {

constexpr int kEscape = 27;

}  // namespace

// Takes over the keys while prompt_ is open, so letters bound to actions, such as q, become text
// here. Typing only edits prompt_ and sets typed_; the rows are filtered when draw() or Enter
// calls applyTypedFilter().
void Inspector::handlePrompt(int key) {
    switch (key) {
        case '\n':
        case '\r':
        case KEY_ENTER:
            // Text typed since the last frame has not filtered anything yet, so it is applied
            // before the prompt that holds it goes away.
            applyTypedFilter();
            prompt_.reset();
            break;
        case kEscape:
            // Dropping typed_ keeps the next draw from applying text the user has just abandoned.
            typed_ = false;
            prompt_.reset();
            changeFilter("");
            break;
        case KEY_BACKSPACE:
        case 127:
        case 8:
            // One character back, however many bytes it took.
            while (!prompt_->empty() &&
                   (static_cast<unsigned char>(prompt_->back()) & 0xC0) == 0x80)
                prompt_->pop_back();
            // The loop removed the UTF-8 continuation bytes; this removes the lead byte. For "é"
            // (C3 A9) the loop drops A9 and this line C3; for an ASCII letter the loop does
            // nothing.
            if (!prompt_->empty()) prompt_->pop_back();
            typed_ = true;
            break;
        case KEY_RESIZE:
            fitScreenWidth();
            break;
        default:
            // Typed text arrives byte by byte; keys that are no text are ignored.
            if (key < ' ' || key > 0xFF || key == 127) return;
            prompt_->push_back(static_cast<char>(key));
            typed_ = true;
            break;
    }
    dirty_ = true;
}

// An active filter's text takes precedence over lastFind_. A miss leaves the selection where it is
// and reports through message_, which takes a line from the body.
void Inspector::findNext(int direction) {
    auto* table = screen();
    if (!table) return;
    const std::string wanted = table->filterText().empty() ? lastFind_ : table->filterText();
    if (wanted.empty()) return;
    const auto list = entries(*table);
    ScrollState& state = scroll_[table];
    // The callback receives an index into list, where section headers count as entries too. Rows
    // are configured afresh here because a match may lie outside the part of the table last drawn.
    const auto found = nextMatchingRow(list, state.selected, direction, [&](int entry) {
        const RowContent row = rowContent(*table, list[static_cast<std::size_t>(entry)].path);
        return rowMatches(row.title, row.value, wanted);
    });
    if (found) {
        state.selected = *found;
        message_.clear();
        return;
    }
    message_ = "No row contains " + wanted;
}

bool Inspector::runScreenCommand(int key) {
    auto* table = screen();
    if (!table) return false;
    for (const auto& command : table->screenCommands()) {
        if (key != static_cast<unsigned char>(command.key)) continue;
        command.run();
        return true;
    }
    return false;
}

// The order of the checks matters: open help swallows the key, then an open prompt takes it, and
// only then is the key table asked. An unbound key returns before dirty_ is set.
void Inspector::handle(int key) {
    // A key can change what any row shows (a filter, an order, a screen's own command).
    reconfigureAll_ = true;
    if (help_) {
        // Any key closes the help; the screen under it is drawn anew.
        help_ = false;
        if (key == KEY_RESIZE) fitScreenWidth();
        // The help was painted over the screen without updating shown_, so the next draw would
        // otherwise take the old rows to be still there.
        repaintAll();
        dirty_ = true;
        return;
    }
    if (prompt_) return handlePrompt(key);
    if (key == KEY_RESIZE) {
        fitScreenWidth();
    } else if (key == KEY_MOUSE) {
        handleMouse();
    } else if (const auto binding = bindingOfKey(key, tabCount())) {
        act(binding->action, key);
    } else {
        return;
    }
    dirty_ = true;
}

void Inspector::act(KeyAction action, int key) {
    // Half the body, but at least one row: 24 lines without a message give a body of 22 and a page
    // of 11, while a body of one line would give 0.
    const int page = std::max(1, bodyHeight() / 2);
    const std::size_t tabs = tabCount();
    switch (action) {
        case KeyAction::Find:
            // The prompt starts from the current filter so that it can be edited; typed_ stays as
            // it was, so opening alone filters nothing.
            prompt_ = screen() ? screen()->filterText() : std::string();
            break;
        case KeyAction::NextMatch:
            findNext(1);
            break;
        case KeyAction::PreviousMatch:
            findNext(-1);
            break;
        case KeyAction::Help:
            help_ = true;
            break;
        case KeyAction::Quit:
            quit_ = true;
            break;
        case KeyAction::MoveUp:
            moveSelection(-1);
            break;
        case KeyAction::MoveDown:
            moveSelection(1);
            break;
        case KeyAction::HalfPageUp:
            moveSelection(-page);
            break;
        case KeyAction::HalfPageDown:
            moveSelection(page);
            break;
        case KeyAction::FirstRow:
            // A step meant to exceed the length of the list; it relies on moveSelection() to stop
            // at the first row, as LastRow does at the last.
            moveSelection(-1000000);
            break;
        case KeyAction::LastRow:
            moveSelection(1000000);
            break;
        case KeyAction::Open:
            activate();
            break;
        case KeyAction::ClearFilterOrBack:
            if (screen() && !screen()->filterText().empty()) {
                changeFilter("");
            } else {
                goBack();
            }
            break;
        case KeyAction::Back:
            goBack();
            break;
        case KeyAction::NextTab:
            switchTab((app_.rootViewController()->selectedIndex() + 1) % tabs);
            break;
        case KeyAction::PreviousTab:
            // Adding tabs before subtracting keeps the unsigned index from wrapping below zero:
            // from tab 0 of 4, (0 + 4 - 1) % 4 is 3. There must be at least one tab.
            switchTab((app_.rootViewController()->selectedIndex() + tabs - 1) % tabs);
            break;
        case KeyAction::ChooseTab:
            // The table binds digits only for tabs that exist, so the index is in range: '3' gives
            // 2.
            switchTab(static_cast<std::size_t>(key - '1'));
            break;
        case KeyAction::ScreenCommand:
            // The key is bound on every screen, so a screen without such a command ignores it and
            // the result is not needed.
            runScreenCommand(key);
            break;
        case KeyAction::Repaint:
            // The terminal's picture was spoilt by something else: send all of it again.
            clearok(curscr, TRUE);
            // clearok() affects only what curses sends; forgetting shown_ makes draw() compose
            // every row again as well.
            repaintAll();
            break;
    }
}

std::size_t Inspector::tabCount() {
    return app_.rootViewController()->viewControllers().size();
}

void Inspector::handleMouse() {
    MEVENT event{};
    if (getmouse(&event) != OK) return;
    // The wheel, which curses reports as buttons 4 and 5, is tested first, so it scrolls wherever
    // the pointer is.
    if (event.bstate & BUTTON4_PRESSED) {
        moveSelection(-1);
    } else if (event.bstate & BUTTON5_PRESSED) {
        moveSelection(1);
    } else if (event.y == LINES - 1) {
        // A click on the tab bar picks the tab under it.
        int x = 0;
        const auto& tabs = app_.rootViewController()->viewControllers();
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            // Mirrors the label in drawTabBar(): a space, a one-digit number, a space, the title
            // and two spaces make 5 columns plus the title. With a title 6 wide the first tab
            // covers columns 0 to 10. Change both together.
            x += 5 + displayWidth(tabs[i]->viewControllers().front()->title().value_or(""));
            if (event.x < x) {
                switchTab(i);
                break;
            }
        }
    } else if (event.y == 0 && event.x < COLS / 3) {
        goBack();
    } else {
        click(event.y);
    }
}

}  // namespace tarnwick
