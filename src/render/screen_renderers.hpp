#pragma once

#include <string>

#include "render/screen_content.hpp"

namespace tarnwick {

// A screen as plain text: the title, each section's header and its rows, one row per line with
// the value aligned, the colour marker as the bar's character (a fact's as its ✓ or ✗), ">" for a
// row that opens something, and graphs drawn as bars of characters.
std::string renderText(const ScreenContent& screen);
std::string renderJson(const ScreenContent& screen);

// The character that stands for a colour where no colour can be shown: in text output and on
// a terminal without colours, in a bar and beside the row it explains.
char colorGlyph(const std::optional<Color>& color);
// A fact's state as text and JSON output name it: "passed", "failed", "accepted", "not
// verified" or "n/a".
const char* verdictName(RowVerdict verdict);

// A graph painted into a line of the given number of characters, later views on top.
std::string paintGraph(const ViewContent& graph, int columns);

}  // namespace tarnwick
