// The inspector's event loop and navigation: it waits for a key or a due timer, moves between
// screens and tabs, and leaves the terminal as it found it.

#include "tui/inspector.hpp"

#include <curses.h>
#include <malloc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

#include "foundation/run_loop.hpp"
#include "kit/screen.hpp"
#include "tui/terminal_session.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {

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

void Inspector::drawFirstFrame() {
    // The first frame appears before the security verdicts are computed; the next one shows them.
    app_.setDeferringSlowRows(true);
    draw();
    app_.setDeferringSlowRows(false);
}

int Inspector::run() {
    TerminalSession session;
    attach();
    drawFirstFrame();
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

int runInspector(Application& app, bool colors) {
    // The inspector runs for hours: a buffer of 128 KiB or more (an evaluation's package index,
    // a process's maps) gets pages of its own that go back when it is freed. Left to itself, the
    // allocator raises this threshold to the largest buffer freed so far, and such buffers then
    // stay in the heap among what lives on.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return Inspector(app, colors).run();
}

}  // namespace tarnwick
