/*
 * Works out which rows of a table screen remain under its filter text, by testing the labels of
 * the cells that the screen supplies.
 */
#include "kit/row_filter.hpp"

#include <algorithm>

#include "kit/view_controller.hpp"

namespace tarnwick {
namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view wanted) {
    const auto found = std::search(text.begin(), text.end(), wanted.begin(), wanted.end(),
                                   [](char a, char b) { return folded(a) == folded(b); });
    // An empty text makes the search return its end even when wanted is empty too, so that case is
    // tested separately.
    return found != text.end() || wanted.empty();
}

bool rowMatches(const std::optional<std::string>& title, const std::optional<std::string>& value,
                std::string_view filter) {
    // A missing title counts as empty text, while a missing value matches nothing.
    return containsIgnoringCase(title.value_or(""), filter) ||
           (value && containsIgnoringCase(*value, filter));
}

std::vector<VisibleSection> visibleSections(TableViewController& screen) {
    const std::string& filter = screen.filterText();
    std::vector<VisibleSection> sections;
    for (int s = 0; s < screen.numberOfSections(); ++s) {
        VisibleSection section{s, {}};
        for (int r = 0; r < screen.numberOfRowsInSection(s); ++r) {
            // Cells are requested only when there is a filter to test them against. The kept
            // numbers are the screen's own row indexes: matches at rows 1 and 3 give {1, 3}, not
            // {0, 1}.
            if (!filter.empty()) {
                const auto cell = screen.cellForRowAtIndexPath({s, r});
                if (!rowMatches(cell->textLabel()->text(), cell->detailTextLabel()->text(),
                                filter)) {
                    continue;
                }
            }
            section.rows.push_back(r);
        }
        if (filter.empty() || !section.rows.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace tarnwick
