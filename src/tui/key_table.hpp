#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What a key does in the inspector, whatever screen is shown.
enum class KeyAction {
    MoveUp,
    MoveDown,
    HalfPageUp,
    HalfPageDown,
    FirstRow,
    LastRow,
    Open,
    Back,
    ClearFilterOrBack,
    NextTab,
    PreviousTab,
    ChooseTab,
    Find,
    NextMatch,
    PreviousMatch,
    ScreenCommand,  // the shown screen's own key (`ViewController::screenCommands`), if it has it
    Help,
    Repaint,
    Quit,
};

// The keys of one action, as the loop receives them (curses key codes and bytes) and as the
// help names them; a description may run over several help lines. The tab bar's hint shows the
// actions that have a short word.
struct KeyBinding {
    KeyAction action;
    std::vector<int> keys;
    std::string label;
    std::string description;
    std::string hint;  // empty: not in the tab bar's hint
};

// The one table of the inspector's keys, for an application of that many tabs: the digits
// choose a tab, one per tab.
std::vector<KeyBinding> keyBindings(std::size_t tabs);

// The binding a key belongs to, if any.
std::optional<KeyBinding> bindingOfKey(int key, std::size_t tabs);

// The tab bar's hint, built from the table.
std::string keyHint(std::size_t tabs);

}  // namespace tarnwick
