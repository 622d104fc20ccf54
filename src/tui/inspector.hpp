#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/application.hpp"
#include "tui/key_table.hpp"
#include "tui/palette.hpp"
#include "tui/row_painter.hpp"
#include "tui/selection.hpp"

namespace tarnwick {

// The interactive terminal inspector: draws the application's screens with curses and turns
// keys and mouse clicks into the screens' own selection and navigation.
class Inspector {
  public:
    explicit Inspector(Application& app, bool colors = true)
        : app_(app), palette_(colors), painter_(palette_) {}
    // Owns the terminal and runs the event loop until the user leaves; the exit status.
    int run();
    // Prepares drawing on the current curses screen and shows the selected tab.
    void attach();
    // Draws the screen: a refresh of the screen already shown repaints only what changed.
    void draw();
    // Draws the first frame, whose slow rows (the security verdicts) wait for the next.
    void drawFirstFrame();
    // Forgets what the terminal shows, so that the next draw repaints everything.
    void repaintAll();
    // Fires the timers that are due, as the loop does when it wakes without a key.
    void tick();
    // Acts on one key as the loop does.
    void handle(int key);

  private:
    NavigationController& nav() {
        return app_.rootViewController()->selectedNavigationController();
    }
    TableViewController* screen() {
        return dynamic_cast<TableViewController*>(nav().topViewController().get());
    }
    std::vector<Entry> entries(TableViewController& table);
    bool inputEnded();
    void fitScreenWidth();
    void observeTopScreen();
    // The texts of the title and tab bars.
    struct Bars {
        std::string back;
        std::string title;
        std::vector<std::string> tabs;
        std::size_t selectedTab = 0;
        bool operator==(const Bars&) const = default;
    };
    Bars currentBars();
    void drawTitleBar(const Bars& bars);
    void drawTabBar(const Bars& bars);
    void drawTable(TableViewController& table, bool sameScreen);
    void clearLines(int y, int count);
    struct LaidOutRow {
        RowContent content;
        RowPainter::Layout layout;
    };
    // What the last draw put on the terminal: a refresh of the same screen repaints only what
    // changed since.
    struct ShownFrame {
        const TableViewController* table = nullptr;
        int columns = 0;
        int lines = 0;
        std::string message;
        Bars bars;
        int selected = -1;
        std::vector<std::pair<int, int>> placed;      // first line, entry index
        std::vector<std::optional<LaidOutRow>> rows;  // by entry index, where configured
    };
    using RowAt = std::function<const LaidOutRow&(int entry)>;
    void handlePrompt(int key);
    // Sets the top screen's filter and starts its selection from the first row.
    void changeFilter(std::string text);
    // Applies the text typed into the prompt since the filter last changed, if any.
    void applyTypedFilter();
    // Moves the selection to the next (1) or previous (-1) row containing the filter text.
    void findNext(int direction);
    bool runScreenCommand(int key);
    void act(KeyAction action, int key);
    void handleMouse();
    std::size_t tabCount();
    void moveSelection(int steps);
    void activate();
    void goBack();
    void switchTab(std::size_t index);
    void click(int y);
    int bodyHeight() const;
    // The line above the tab bar: the open find prompt, or the last message.
    std::string bottomLine() const;

    Application& app_;
    Palette palette_;
    RowPainter painter_;
    bool dirty_ = true;
    // Whether the next draw configures every row it shows, not only the live ones reloaded.
    bool reconfigureAll_ = true;
    bool quit_ = false;
    std::string message_;
    std::optional<std::string> prompt_;  // the find prompt's text while it is open
    bool typed_ = false;                 // the prompt's text changed since the filter did
    std::string lastFind_;               // what n and N look for once the filter is cleared
    bool help_ = false;                  // the help covers the screen
    std::map<const ViewController*, ScrollState> scroll_;
    ShownFrame shown_;
};

// Runs the inspector over the application, in colour unless told not to; the exit status.
int runInspector(Application& app, bool colors);

}  // namespace tarnwick
