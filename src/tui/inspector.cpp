#include "tui/inspector.hpp"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "foundation/bundle.hpp"
#include "foundation/display_text.hpp"
#include "foundation/run_loop.hpp"
#include "kit/row_filter.hpp"
#include "kit/screen.hpp"
#include "render/screen_content.hpp"
#include "tui/help_overlay.hpp"
#include "tui/palette.hpp"
#include "tui/row_painter.hpp"
#include "tui/terminal_session.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {
namespace {
constexpr int kEscape = 27;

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

void Inspector::fitScreenWidth() {
    const double width = COLS * kPointsPerColumn;
    Screen::mainScreen().setSize(width, LINES * kPointsPerLine);
    for (const auto& stack : app_.rootViewController()->viewControllers()) {
        for (const auto& controller : stack->viewControllers()) {
            if (auto* table = dynamic_cast<TableViewController*>(controller.get());
                table && table->tableView()) {
                table->tableView()->setFrame({0, 0, width, LINES * kPointsPerLine});
            }
        }
    }
}

void Inspector::observeTopScreen() {
    if (auto* table = screen()) table->tableView()->setReloadObserver([this] { dirty_ = true; });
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
        const std::string label = " " + std::to_string(i + 1) + " " + bars.tabs[i] + " ";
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
        auto* top = screen();
        paintHelp(helpKeys(top ? top->screenCommands() : std::vector<ScreenCommand>{}, tabCount()),
                  versionText());
        refresh();
        dirty_ = false;
        return;
    }
    auto* table = screen();
    // A refresh of the screen the terminal already shows keeps what is on it.
    const bool sameScreen = table && table == shown_.table && COLS == shown_.columns &&
                            LINES == shown_.lines && bottomLine() == shown_.message;
    if (!sameScreen) {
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

void Inspector::moveSelection(int steps) {
    auto* table = screen();
    if (!table) return;
    ScrollState& state = scroll_[table];
    state.selected = movedSelection(entries(*table), state.selected, steps);
}

void Inspector::activate() {
    auto* table = screen();
    if (!table) return;
    const auto list = entries(*table);
    const int selected = scroll_[table].selected;
    if (selected < 0 || selected >= static_cast<int>(list.size())) return;
    message_.clear();
    table->tableView()->selectRowAtIndexPath(list[selected].path);
    table->didSelectRowAtIndexPath(list[selected].path);
    observeTopScreen();
}

void Inspector::goBack() {
    if (!nav().popViewController()) return;
    message_.clear();
    observeTopScreen();
}

void Inspector::switchTab(std::size_t index) {
    if (index >= app_.rootViewController()->viewControllers().size()) return;
    message_.clear();
    app_.rootViewController()->setSelectedIndex(index);
    observeTopScreen();
}

void Inspector::click(int y) {
    auto* table = screen();
    if (!table) return;
    const auto list = entries(*table);
    for (std::size_t i = shown_.placed.size(); i-- > 0;) {
        if (shown_.placed[i].first > y) continue;
        if (!list[shown_.placed[i].second].header) {
            scroll_[table].selected = shown_.placed[i].second;
            activate();
        }
        return;
    }
}

void Inspector::changeFilter(std::string text) {
    auto* table = screen();
    if (!table) return;
    if (!text.empty()) lastFind_ = text;
    table->setFilterText(std::move(text));
    // The rows shown are others now: start again from the first.
    scroll_[table] = ScrollState{};
}

void Inspector::applyTypedFilter() {
    if (!typed_) return;
    typed_ = false;
    changeFilter(prompt_ ? *prompt_ : screen() ? screen()->filterText() : std::string());
}

void Inspector::handlePrompt(int key) {
    switch (key) {
        case '\n':
        case '\r':
        case KEY_ENTER:
            applyTypedFilter();
            prompt_.reset();
            break;
        case kEscape:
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

void Inspector::findNext(int direction) {
    auto* table = screen();
    if (!table) return;
    const std::string wanted = table->filterText().empty() ? lastFind_ : table->filterText();
    if (wanted.empty()) return;
    const auto list = entries(*table);
    ScrollState& state = scroll_[table];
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

void Inspector::handle(int key) {
    // A key can change what any row shows (a filter, an order, a screen's own command).
    reconfigureAll_ = true;
    if (help_) {
        // Any key closes the help; the screen under it is drawn anew.
        help_ = false;
        if (key == KEY_RESIZE) fitScreenWidth();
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
    } else if (!runScreenCommand(key)) {
        return;
    }
    dirty_ = true;
}

void Inspector::act(KeyAction action, int key) {
    const int page = std::max(1, bodyHeight() / 2);
    const std::size_t tabs = tabCount();
    switch (action) {
        case KeyAction::Find:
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
            switchTab((app_.rootViewController()->selectedIndex() + tabs - 1) % tabs);
            break;
        case KeyAction::ChooseTab:
            switchTab(static_cast<std::size_t>(key - '1'));
            break;
        case KeyAction::Repaint:
            // The terminal's picture was spoilt by something else: send all of it again.
            clearok(curscr, TRUE);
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
    if (event.bstate & BUTTON4_PRESSED) {
        moveSelection(-1);
    } else if (event.bstate & BUTTON5_PRESSED) {
        moveSelection(1);
    } else if (event.y == LINES - 1) {
        // A click on the tab bar picks the tab under it.
        int x = 0;
        const auto& tabs = app_.rootViewController()->viewControllers();
        for (std::size_t i = 0; i < tabs.size(); ++i) {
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

void Inspector::attach() {
    palette_.start();
    fitScreenWidth();
    app_.setURLOpener([this](const std::string& url) {
        const bool opened = openWithDesktopOpener(url);
        message_ = opened ? "Opened " + url : "No web browser to open it with: " + url;
        return opened;
    });
    nav().topWillAppear();
    observeTopScreen();
}

void Inspector::tick() {
    RunLoop::main().fireDueTimers();
}

// After getch answered ERR: whether the terminal's input has ended (getch would then answer ERR
// at once, again and again). Nothing is read here: a byte taken from under curses could split a
// key's escape sequence and lose the key, so readable input with no byte pending is the end.
bool Inspector::inputEnded() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) != 1) return false;
    if (input.revents & (POLLERR | POLLNVAL)) return true;
    int pending = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &pending) != 0) return (input.revents & POLLHUP) != 0;
    return pending == 0;
}

int Inspector::run() {
    TerminalSession session;
    attach();
    // The first frame appears before the security verdicts are computed; the next one shows them.
    app_.setDeferringSlowRows(true);
    draw();
    app_.setDeferringSlowRows(false);
    dirty_ = true;
    reconfigureAll_ = true;
    while (!quit_ && !TerminalSession::terminationRequested()) {
        if (dirty_) draw();
        // Sleep until the next timer is due or a key arrives; without timers, until a key.
        const auto wait = RunLoop::main().secondsUntilNextTimer();
        timeout(wait ? static_cast<int>(std::ceil(*wait * 1000)) : -1);
        const int key = getch();
        if (key == ERR) {
            // Waiting out the timeout makes a timer due; an earlier ERR may be the end of input.
            const auto due = RunLoop::main().secondsUntilNextTimer();
            if ((!due || *due > 0) && inputEnded()) break;
            tick();
            continue;
        }
        handle(key);
        // Keys already waiting (a paste, fast typing) are taken before the next frame, so the
        // filter is applied once for all of them rather than once per character.
        timeout(0);
        for (int next = getch(); next != ERR && !quit_; next = getch())
            handle(next);
    }
    nav().topWillDisappear();
    return 0;
}

int runInspector(Application& app) {
    return Inspector(app).run();
}

}  // namespace tarnwick
