/*
 * Builds the key bindings for a given number of tabs, and from them finds the binding of a key and
 * the tab bar's hint. The table is built anew on each call and no state is kept, so callers must
 * pass the current tab count. Its order counts: the first binding that holds a key wins, and the
 * hint's words appear in table order.
 */
#include "tui/key_table.hpp"

#include <curses.h>

#include <algorithm>

namespace tarnwick {
namespace {

constexpr int kEscape = 27;
// Control with a letter sends the letter's place in the alphabet: L is the 12th, H the 8th.
constexpr int kControlL = 12;
constexpr int kControlH = 8;
// Terminals differ in what Backspace sends, so Back accepts this byte, Ctrl-H and the curses key
// code.
constexpr int kDelete = 127;
// Digits beyond nine would need two keys.
constexpr std::size_t kDigitTabs = 9;

}  // namespace

// Three tabs bind '1' to '3' and add "1-3" to the help's label; twelve tabs stop at '9', leaving
// the rest to Tab and Shift-Tab. With no tabs, ChooseTab has no keys and can't match.
std::vector<KeyBinding> keyBindings(std::size_t tabs) {
    const std::size_t digits = std::min(tabs, kDigitTabs);
    std::vector<int> tabKeys;
    for (std::size_t i = 0; i < digits; ++i)
        tabKeys.push_back('1' + static_cast<int>(i));
    const std::string tabLabel = digits == 0   ? ""
                                 : digits == 1 ? "  1"
                                               : "  1-" + std::to_string(digits);
    // A binding with no label shares the help's line above it, which names its keys too.
    return {
        {KeyAction::MoveUp, {KEY_UP, 'k'}, "↑ ↓  j k", "move the selection", "↑↓ move"},
        {KeyAction::MoveDown, {KEY_DOWN, 'j'}, "", "", ""},
        {KeyAction::HalfPageUp, {KEY_PPAGE}, "PgUp PgDn", "move half a screen", ""},
        {KeyAction::HalfPageDown, {KEY_NPAGE}, "", "", ""},
        {KeyAction::FirstRow, {KEY_HOME, 'g'}, "Home End  g G", "first or last row", ""},
        {KeyAction::LastRow, {KEY_END, 'G'}, "", "", ""},
        {KeyAction::Open,
         {'\n', '\r', KEY_ENTER, KEY_RIGHT, 'l'},
         "Enter → l",
         "open the selected row",
         "⏎ open"},
        {KeyAction::Back,
         {KEY_BACKSPACE, kDelete, kControlH, KEY_LEFT, 'h'},
         "Backspace ← h",
         "go back",
         ""},
        {KeyAction::ClearFilterOrBack, {kEscape}, "Esc", "clear the filter, else go back", ""},
        {KeyAction::NextTab, {'\t'}, "Tab Shift-Tab" + tabLabel, "switch tabs", ""},
        {KeyAction::PreviousTab, {KEY_BTAB}, "", "", ""},
        {KeyAction::ChooseTab, tabKeys, "", "", ""},
        {KeyAction::Find,
         {'/'},
         "/",
         "find: show only the rows containing what you type\n(Enter keeps the filter, Esc clears "
         "it)",
         "/ find"},
        {KeyAction::NextMatch, {'n'}, "n N", "next or previous match", ""},
        {KeyAction::PreviousMatch, {'N'}, "", "", ""},
        {KeyAction::ScreenCommand,
         {'f'},
         "f",
         "on a fact screen: the failed facts only, or all",
         ""},
        {KeyAction::ScreenCommand,
         {'s'},
         "s",
         "on the process list: sort by pid, name or signer",
         ""},
        {KeyAction::Help, {'?', KEY_F(1)}, "? F1", "this help", "? help"},
        {KeyAction::Repaint, {kControlL}, "Ctrl-L", "repaint the terminal", ""},
        // Ctrl-C ends the program through its signal, which gives the terminal back.
        {KeyAction::Quit, {'q', 'Q'}, "q Ctrl-C", "quit", "q quit"},
    };
}

// Returns a copy, since the table lives only as long as the loop. With three tabs '5' belongs to
// no binding and gives nullopt, which the inspector's handle() ignores.
std::optional<KeyBinding> bindingOfKey(int key, std::size_t tabs) {
    for (auto& binding : keyBindings(tabs)) {
        if (std::find(binding.keys.begin(), binding.keys.end(), key) != binding.keys.end())
            return binding;
    }
    return std::nullopt;
}

std::string keyHint(std::size_t tabs) {
    std::string hint;
    for (const auto& binding : keyBindings(tabs)) {
        if (binding.hint.empty()) continue;
        // Two spaces go between words but not before the first: "↑↓ move  ⏎ open  / find  ? help
        // q quit".
        if (!hint.empty()) hint += "  ";
        hint += binding.hint;
    }
    return hint;
}

}  // namespace tarnwick
