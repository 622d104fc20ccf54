#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/geometry.hpp"

namespace tarnwick {

class TableViewController;

// Whether the text contains the wanted text, ignoring the case of ASCII letters; other bytes
// compare as they are. An empty wanted text is contained in everything.
bool containsIgnoringCase(std::string_view text, std::string_view wanted);

// Whether a row titled and valued so matches a filter text.
bool rowMatches(const std::optional<std::string>& title, const std::optional<std::string>& value,
                std::string_view filter);

// A section as a list screen shows it: its rows in the screen's order.
struct VisibleSection {
    int section = 0;
    std::vector<int> rows;
};

// The sections and rows a table screen shows. Without a filter, all of them; with one, the rows
// whose title or value contains the filter text, and only the sections that keep a row.
std::vector<VisibleSection> visibleSections(TableViewController& screen);

}  // namespace tarnwick
