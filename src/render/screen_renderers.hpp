#pragma once

#include <string>

#include "render/screen_content.hpp"

namespace tarnwick {

// A screen as plain text: the title, each section's header and its rows, one row per line with
// the value aligned, the colour marker by name, ">" for a row that opens something, and graphs
// drawn as bars of characters.
std::string renderText(const ScreenContent& screen);
std::string renderJson(const ScreenContent& screen);

// A fact's state as text and JSON output name it: "passed", "failed", "accepted", "not
// verified" or "n/a".
const char* verdictName(RowVerdict verdict);

// A graph painted into a line of the given number of characters, later views on top.
std::string paintGraph(const ViewContent& graph, int columns);

}  // namespace tarnwick
