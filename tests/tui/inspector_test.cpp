#include "tui/inspector.hpp"

#include <curses.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "foundation/load_phase.hpp"
#include "kit/screen.hpp"
#include "support/test_support.hpp"
#include "tui/help_overlay.hpp"
#include "tui/key_table.hpp"
#include "ui/main_application.hpp"

namespace tarnwick {
namespace {

// The inspector drawing into a curses screen of 90 × 30 whose output goes nowhere; the test
// reads back what curses holds for the terminal.
class InspectorTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        std::setlocale(LC_ALL, "C.UTF-8");
        setenv("TERM", "xterm-256color", 1);
        output = std::fopen("/dev/null", "w");
        input = std::fopen("/dev/null", "r");
        terminal = newterm(nullptr, output, input);
        resizeterm(30, 90);
        device->contents().physicalMemory = 2ull << 30;
        device->contents().fileSystems["/"] = FileSystemStats{4096, 1000000, 400000, 300000, 0};
        setSecond(0);
        Screen::mainScreen().setSize(390, 844);
        runLoadPhase();
        applicationMain([](Application&) { return 0; });
    }
    void TearDown() override {
        endwin();
        delscreen(terminal);
        std::fclose(output);
        std::fclose(input);
        TarnwickTest::TearDown();
    }
    // Counters that move differently each second, so that texts grow and shrink.
    void setSecond(std::uint32_t second) {
        const std::uint32_t busy = second % 2 ? 990 : 5;
        device->contents().tickBase = {1000 * second + busy, 0, 1000 * second, 0};
        device->contents().vmSamples = {VmStatistics{}};
        device->contents().vmSamples.front().free_count() = 1000 + 90000 * (second % 3);
        device->contents().vmSamples.front().active_count() = 3000;
        device->contents().vmSamples.front().inactive_count() = 2000;
        device->contents().vmSamples.front().wire_count() = 500;
        device->contents().loadAverages = std::array<double, 3>{second * 10.5, 0.25, 1};
    }
    // Every cell the terminal is meant to show: its characters, attributes and colour pair.
    static std::vector<std::tuple<std::wstring, attr_t, short>> shownCells() {
        std::vector<std::tuple<std::wstring, attr_t, short>> cells;
        for (int y = 0; y < LINES; ++y) {
            for (int x = 0; x < COLS; ++x) {
                cchar_t cell{};
                mvin_wch(y, x, &cell);
                wchar_t text[CCHARW_MAX + 1] = {};
                attr_t attributes = 0;
                short pair = 0;
                getcchar(&cell, text, &attributes, &pair, nullptr);
                cells.emplace_back(text, attributes, pair);
            }
        }
        return cells;
    }

    // Six seconds of refreshes, each compared with a full repaint of the same second.
    // Each second the timer reloads the live rows only; with moves, the selection goes down two
    // rows and up one between refreshes, so that refreshes follow a selection that moved.
    void expectRefreshesShowWhatRepaintsShow(Inspector& inspector, bool moves = false) {
        for (std::uint32_t second = 1; second <= 6; ++second) {
            if (moves) {
                inspector.handle(second % 3 ? KEY_DOWN : KEY_UP);
                inspector.draw();
            }
            setSecond(second);
            clock->advance(1.01);
            inspector.tick();
            inspector.draw();
            const auto refreshed = shownCells();
            inspector.repaintAll();
            inspector.draw();
            EXPECT_EQ(refreshed, shownCells()) << "second " << second;
        }
    }
    // What the terminal shows as text, a line per terminal line.
    static std::string screenText() {
        std::string text;
        int column = 0;
        for (const auto& [wide, attributes, pair] : shownCells()) {
            char bytes[MB_LEN_MAX * (CCHARW_MAX + 1)] = {};
            if (std::wcstombs(bytes, wide.c_str(), sizeof bytes) != static_cast<std::size_t>(-1))
                text += bytes;
            if (++column == COLS) {
                text += "\n";
                column = 0;
            }
        }
        return text;
    }

    FILE* output = nullptr;
    FILE* input = nullptr;
    SCREEN* terminal = nullptr;
};

// A refresh repaints only the rows that changed; what it leaves must be exactly what a full
// repaint draws, however the texts grew or shrank.
TEST_F(InspectorTest, ARefreshShowsWhatAFullRepaintShows) {
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.draw();
    expectRefreshesShowWhatRepaintsShow(inspector);
}

// The same while the selection moves between refreshes.
TEST_F(InspectorTest, ARefreshAfterAMoveShowsWhatAFullRepaintShows) {
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.draw();
    expectRefreshesShowWhatRepaintsShow(inspector, true);
}

// The same with a filter kept: the rows it keeps come and go as the values change.
TEST_F(InspectorTest, ARefreshWithAFilterShowsWhatAFullRepaintShows) {
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.draw();
    for (const int key : {'/', '1', '\r'})
        inspector.handle(key);
    inspector.draw();
    EXPECT_NE(screenText().find("Overview · filter: 1"), std::string::npos) << screenText();
    expectRefreshesShowWhatRepaintsShow(inspector);
}

// Typing narrows live, Backspace widens, Esc clears; the help covers the screen until a key.
TEST_F(InspectorTest, FindPromptAndHelp) {
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.draw();
    ASSERT_NE(screenText().find("MEMORY"), std::string::npos);
    for (const int key : {'/', 'i', 'd', 'l'})
        inspector.handle(key);
    inspector.draw();
    std::string text = screenText();
    EXPECT_NE(text.find("/idl"), std::string::npos);
    EXPECT_NE(text.find("Idle"), std::string::npos);
    EXPECT_EQ(text.find("MEMORY"), std::string::npos);
    inspector.handle(KEY_BACKSPACE);
    inspector.handle('x');
    inspector.draw();
    EXPECT_NE(screenText().find("No row contains idx"), std::string::npos) << screenText();
    inspector.handle(27);
    inspector.draw();
    text = screenText();
    EXPECT_NE(text.find("MEMORY"), std::string::npos);
    EXPECT_EQ(text.find("filter"), std::string::npos);

    inspector.handle('?');
    inspector.draw();
    text = screenText();
    EXPECT_NE(text.find("Help · Tarnwick 0.1.0"), std::string::npos) << text;
    EXPECT_NE(text.find("next or previous match"), std::string::npos);
    // The keys of other screens too, from the one table.
    EXPECT_NE(text.find("on a fact screen: the failed facts only"), std::string::npos) << text;
    EXPECT_NE(text.find("on the process list: sort"), std::string::npos) << text;
    EXPECT_NE(text.find("Any key closes this help."), std::string::npos);
    inspector.handle('q');  // closes the help, does not quit
    inspector.draw();
    EXPECT_NE(screenText().find("MEMORY"), std::string::npos);
    EXPECT_EQ(screenText().find("Help"), std::string::npos);
}

// Without colours (NO_COLOR, --no-color) no cell carries a colour pair, and a bar is drawn in the
// characters text output uses.
TEST_F(InspectorTest, WithoutColoursBarsAreCharacters) {
    Inspector inspector(Application::sharedApplication(), false);
    inspector.attach();
    inspector.draw();
    for (const auto& [text, attributes, pair] : shownCells())
        EXPECT_EQ(pair, 0);
    const std::string text = screenText();
    EXPECT_NE(text.find("##"), std::string::npos) << text;
    EXPECT_NE(text.find(".."), std::string::npos) << text;
}

// The key table is the one source of the keys: no key belongs to two actions, the help names
// every action, and each key does what its line says.
TEST_F(InspectorTest, EveryKeyInTheHelpDoesWhatItSays) {
    const std::size_t tabs =
        Application::sharedApplication().rootViewController()->viewControllers().size();
    std::map<int, KeyAction> owner;
    std::string help;
    for (const auto& [keys, what] : helpKeys(tabs))
        help += keys + " " + what + "\n";
    for (const auto& binding : keyBindings(tabs)) {
        for (const int key : binding.keys) {
            EXPECT_TRUE(owner.emplace(key, binding.action).second) << "key " << key << " twice";
            EXPECT_EQ(bindingOfKey(key, tabs)->action, binding.action);
        }
        if (!binding.label.empty()) {
            EXPECT_NE(help.find(binding.label), std::string::npos) << binding.label;
        }
    }
    EXPECT_NE(help.find("1-" + std::to_string(tabs)), std::string::npos) << help;
    EXPECT_FALSE(bindingOfKey('1' + static_cast<int>(tabs), tabs));

    struct Case {
        std::vector<int> keys;
        const char* shown;
    } cases[] = {
        {{'2'}, "2 Details"},       {{'3', '1'}, "MEMORY"},    {{'\t'}, "2 Details"},
        {{KEY_BTAB}, "About"},      {{'?'}, "Any key closes"}, {{KEY_F(1)}, "Any key closes"},
        {{KEY_END, KEY_HOME}, "▸"}, {{'/', 'x'}, "/x"},  // last: the filter stays on the screen
    };
    for (const auto& c : cases) {
        Inspector inspector(Application::sharedApplication());
        inspector.attach();
        inspector.handle('1');
        for (const int key : c.keys)
            inspector.handle(key);
        inspector.draw();
        EXPECT_NE(screenText().find(c.shown), std::string::npos) << c.shown << "\n" << screenText();
    }
}

}  // namespace
}  // namespace tarnwick
