/*
 * Runs wrapWords over a table of texts, widths and line limits and measures the lines it returns,
 * so an overlong line fails on its own account.
 */
#include "tui/text_layout.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

TEST(TextLayout, WrapsAtWordsBreaksLongWordsAndEllipsizesOverflow) {
    std::setlocale(LC_ALL, "C.UTF-8");
    struct Case {
        const char* text;
        int width;
        int lines;
        Lines expected;
    };
    // The ellipsis counts towards the width: "Kernel Secu…" is 6 + 1 + 4 + 1 = 12 columns.
    const Case cases[] = {
        {"Vexmoor GmbH", 20, 2, {"Vexmoor GmbH"}},
        {"Current Kernel Securitylevel", 12, 2, {"Current", "Kernel Secu…"}},
        {"Current Kernel Securitylevel", 14, 3, {"Current Kernel", "Securitylevel"}},
        {"abcdefghij", 4, 3, {"abcd", "efgh", "ij"}},
        {"av: 0 B enc: 1 B\n used: 0 B", 30, 2, {"av: 0 B enc: 1 B", "used: 0 B"}},
        {"", 10, 2, {""}},
        {"a b c d e f", 3, 1, {"a …"}},
        {"ääää", 2, 2, {"ää", "ää"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapWords(c.text, c.width, c.lines), c.expected) << c.text << " @" << c.width;
        for (const auto& line : wrapWords(c.text, c.width, c.lines))
            EXPECT_LE(displayWidth(line), c.width);
    }
    // No column means no lines, whereas the empty text above still gives one empty line.
    EXPECT_TRUE(wrapWords("text", 0, 2).empty());
}

}  // namespace
}  // namespace tarnwick
