#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Points per terminal cell: one column is 5 points wide and one line 10 points high, so that a
// half-block pixel (5 × 5 points) is square on a terminal whose cells are twice as high as wide.
inline constexpr double kPointsPerColumn = 5.0;
inline constexpr double kPointsPerLine = 10.0;

// The number of terminal columns a UTF-8 text takes.
int displayWidth(std::string_view text);

// Cuts a line to fit the width, never inside a character, ending in "…" when something was cut.
std::string ellipsized(std::string_view line, int width);

// Wraps text at word boundaries (and at its own line breaks) into at most maxLines lines of at
// most width columns. A word longer than a line is broken; text that does not fit ends in "…".
std::vector<std::string> wrapWords(std::string_view text, int width, int maxLines);

}  // namespace tarnwick
