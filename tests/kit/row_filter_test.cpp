/*
 * Checks the text filter of a table from the bottom up: matching one string in another, matching a
 * row by its title or value, and reducing a table to the sections and rows that remain. The last
 * test changes the filter of one small table repeatedly and also checks the note that the filter
 * adds to the title.
 */
#include "kit/row_filter.hpp"

#include <gtest/gtest.h>

#include "kit/view_controller.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// An empty wanted text is contained in everything, even in an empty text. "gRöße" matches because
// only its ASCII letters differ in case; "Ö" and "ö" are different bytes and stay different.
TEST(RowFilter, ContainmentIgnoresTheCaseOfLettersOnly) {
    const struct {
        const char* text;
        const char* wanted;
        bool contained;
    } cases[] = {
        {"launchd (1)", "LAUNCH", true},
        {"launchd (1)", "(1)", true},
        {"launchd (1)", "", true},
        {"", "", true},
        {"", "a", false},
        {"sshd", "sshd2", false},
        {"Größe", "GRÖSSE", false},
        {"Größe", "gRöße", true},
        {"Größe", "Öße", false},  // only ASCII letters fold
        {"CS_VALID", "cs_valid", true},
        {"/usr/sbin/sshd", "bin/SSH", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsIgnoringCase(c.text, c.wanted), c.contained)
            << c.text << " / " << c.wanted;
    // Either the title or the value is enough, and an absent one is skipped; with both absent
    // nothing matches.
    EXPECT_TRUE(rowMatches(std::nullopt, "/usr/sbin/sshd", "SSHD"));
    EXPECT_TRUE(rowMatches("sshd (9)", std::nullopt, "sshd"));
    EXPECT_FALSE(rowMatches(std::nullopt, std::nullopt, "x"));
}

// Two sections of fixed rows; counts how often a row is configured.
class FixedTable : public TableViewController {
  public:
    std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
        {{"User", "3.0%"}, {"Idle", "97.0%"}}, {{"Wire", "(1.5%) 16 MB"}}};
    int configured = 0;
    int numberOfSections() override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(int s) override {
        return static_cast<int>(rows[static_cast<std::size_t>(s)].size());
    }
    // The filter can see a row's texts only through its cell, so `configured` shows whether rows
    // were built for matching.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath path) override {
        ++configured;
        auto cell = std::make_shared<TableViewCell>("x", 390);
        const auto& [title, value] =
            rows[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)];
        cell->textLabel()->setText(title);
        cell->detailTextLabel()->setText(value);
        return cell;
    }
};

TEST(RowFilter, VisibleSectionsKeepMatchingRowsAndTheSectionsThatHoldThem) {
    FixedTable table;
    // Flattens the result into section and row numbers, which are those of the unfiltered table:
    // "iDlE" leaves row 1 of section 0, not row 0.
    const auto shape = [&] {
        std::vector<std::pair<int, std::vector<int>>> out;
        for (const auto& s : visibleSections(table))
            out.emplace_back(s.section, s.rows);
        return out;
    };
    using Shape = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(shape(), (Shape{{0, {0, 1}}, {1, {0}}}));
    EXPECT_EQ(table.configured, 0);  // without a filter no row is configured to be counted
    table.setFilterText("%");
    EXPECT_EQ(shape(), (Shape{{0, {0, 1}}, {1, {0}}}));
    table.setFilterText("iDlE");
    EXPECT_EQ(shape(), (Shape{{0, {1}}}));
    table.setFilterText("16 mb");  // a value matches too
    EXPECT_EQ(shape(), (Shape{{1, {0}}}));
    EXPECT_EQ(table.titleNotes(), std::vector<std::string>{"filter: 16 mb"});
    table.setFilterText("nothing");
    EXPECT_TRUE(shape().empty());
    table.setTitle("Overview");
    EXPECT_EQ(decoratedTitle(table.title(), table.titleNotes()), "Overview · filter: nothing");
    // Without a title the notes stand alone, with no leading separator.
    EXPECT_EQ(decoratedTitle(std::nullopt, {"a", "b"}), "a · b");
}

}  // namespace
}  // namespace tarnwick
