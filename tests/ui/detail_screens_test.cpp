/*
 * Checks the fact lists, the details viewer and the result cell by what they show, not by their
 * internals. The list tests register stub facts under a usage, open a scene from the storyboard on
 * a fresh navigation stack, and read the rows back through screenContent or rowContent. Facts are
 * registered before the scene that lists them is opened. Selections go through the screen's own
 * handler, and the depth of the stack then tells whether a row opened something. The cell test
 * needs neither scene nor facts and lays its cells out by hand.
 */
#include <gtest/gtest.h>

#include "core/artefact_manager.hpp"
#include "kit/navigation.hpp"
#include "kit/screen.hpp"
#include "kit/storyboard.hpp"
#include "render/screen_content.hpp"
#include "support/test_support.hpp"
#include "ui/abstract_detail_table_view_controller.hpp"
#include "ui/artefact_table_view_cell.hpp"
#include "ui/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace {

// A stub fact whose place in the list the test chooses, so that expected row indexes follow from
// the numbers passed in and not from registration order.
class OrderedFact : public testing::StubArtefact {
  public:
    OrderedFact(std::string id, bool value, int order)
        : StubArtefact(std::move(id), value), order_(order) {}
    int orderNr() override { return order_; }

  private:
    int order_;
};

class DetailScreensTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        // A fixed screen size keeps anything laid out from it the same on each run; 390 is also
        // the width the cell test gives its cells.
        Screen::mainScreen().setSize(390, 844);
        storyboard = Storyboard::named("Main");
    }
    // Registers the fact and also returns it, so a test can still set its details or read its
    // evaluation count afterwards. The usage decides which screen lists it: the default 1 reaches
    // the jailbreak list, kAnomalyUsage the anomaly list.
    std::shared_ptr<OrderedFact> fact(const std::string& id, bool value, int order, int usage = 1) {
        auto f = std::make_shared<OrderedFact>(id, value, order);
        ArtefactManager::registerArtefact(f, usage);
        return f;
    }
    // The scene on a navigation stack of its own, loaded.
    template <typename Screen>
    Screen& open(const std::string& scene) {
        // Assigning nav drops the fixture's hold on the previous stack, so don't use a screen
        // reference from an earlier call after opening another scene. Inside this template, Screen
        // means the type parameter and hides the class used in SetUp.
        nav = std::make_shared<NavigationController>(
            storyboard->instantiateViewControllerWithIdentifier(scene));
        nav->topViewController()->loadViewIfNeeded();
        // The cast is to a reference, so a scene that yields another class throws std::bad_cast
        // and fails the test here.
        return dynamic_cast<Screen&>(*nav->topViewController());
    }
    // Marks the row in the table before calling the handler. Without the first step, the checks
    // that the handler clears the selection would pass even if it did nothing.
    void select(TableViewController& screen, int row) {
        screen.tableView()->selectRowAtIndexPath({0, row});
        screen.didSelectRowAtIndexPath({0, row});
    }

    std::shared_ptr<const Storyboard> storyboard;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(DetailScreensTest, FactsSortedByOrderNumberWithTitlesAndDotsByVerdict) {
    // Registered out of order on purpose. 12 and 100 tell a numeric sort from a textual one, which
    // would put "100" before "12".
    for (const auto& [id, order] : std::vector<std::pair<const char*, int>>{
             {"a", 900}, {"b", 12}, {"c", 601}, {"d", 100}, {"e", 400}, {"f", 600}}) {
        fact(id, true, order);
    }
    // Order 5 would come first in the jailbreak list if usages were mixed; the expected orders
    // start at 12, so its absence is checked too.
    const auto anomaly = fact("z", false, 5, kAnomalyUsage);
    auto& screen = open<JBDetailTableViewController>("JailBreakFacts");
    std::vector<int> orders;
    for (const auto& row : screen.facts())
        orders.push_back(row.orderNr);
    EXPECT_EQ(orders, (std::vector<int>{12, 100, 400, 600, 601, 900}));
    EXPECT_EQ(screen.cellIdentifier(), "TestResultTableCell");
    EXPECT_EQ(screen.title(), "Jailbreak");

    const ScreenContent content = screenContent(screen);
    ASSERT_EQ(content.sections.size(), 1u);
    EXPECT_FALSE(content.sections[0].header);
    const RowContent& passed = content.sections[0].rows[0];
    EXPECT_EQ(passed.title, "passed");
    // The value is present but empty, unlike the viewer's rows below, where it can be absent
    // altogether.
    EXPECT_EQ(passed.value, "");
    EXPECT_EQ(passed.titleLines, 2);
    EXPECT_EQ(passed.marker, Color::greenColor());
    EXPECT_EQ(passed.verdict, RowVerdict::Holds);

    auto& anomalies = open<ZozezuDetailTableViewController>("AnomalyFacts");
    EXPECT_EQ(anomalies.cellIdentifier(), "ZozezuDetailsTableCell");
    const RowContent failed = rowContent(anomalies, {0, 0});
    EXPECT_EQ(failed.title, "failed");
    EXPECT_EQ(failed.marker, Color::redColor());
    EXPECT_EQ(failed.verdict, RowVerdict::Fails);
    // The screen's rows read one evaluation: building them again evaluates nothing.
    EXPECT_EQ(anomaly->evaluations, 1);
    rowContent(anomalies, {0, 0});
    EXPECT_EQ(anomaly->evaluations, 1);
}

TEST_F(DetailScreensTest, AFactWithDetailsOpensThemAndOneWithoutDoesNot) {
    // Order numbers 1 and 2 make this fact row 0 and the detailed one row 1.
    const auto plain = fact("plain", false, 1);
    const auto detailed = fact("detailed", false, 2);
    detailed->setDetails(std::vector<std::string>{"Injected library: /tmp/a.dylib", "second"});
    auto& screen = open<JBDetailTableViewController>("JailBreakFacts");
    EXPECT_FALSE(rowContent(screen, {0, 0}).disclosure);
    EXPECT_TRUE(rowContent(screen, {0, 1}).disclosure);

    select(screen, 0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The selection is cleared even when the row opens nothing.
    EXPECT_FALSE(screen.tableView()->indexPathForSelectedRow());

    select(screen, 1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_FALSE(screen.tableView()->indexPathForSelectedRow());
    // Only the start is compared because an address follows it.
    EXPECT_TRUE(logLines().back().starts_with("Log <RecursiveDictTableViewController: 0x"))
        << logLines().back();
    auto& viewer = dynamic_cast<RecursiveDictTableViewController&>(*nav->topViewController());
    viewer.loadViewIfNeeded();
    const ScreenContent details = screenContent(viewer);
    EXPECT_EQ(details.title, "Details");
    ASSERT_EQ(details.sections[0].rows.size(), 2u);
    EXPECT_EQ(details.sections[0].rows[0].title, "Injected library: /tmp/a.dylib");
    EXPECT_FALSE(details.sections[0].rows[0].value);
    EXPECT_FALSE(details.sections[0].rows[0].disclosure);
}

// Failed only keeps the failing facts in their order, says so in the title, says when none
// failed, and gives every fact back when switched off; the filter narrows what is left.
TEST_F(DetailScreensTest, FailedOnlyAndTheFilterNarrowTheFacts) {
    fact("holds", true, 1);
    fact("fails-late", false, 30);
    fact("fails-early", false, 20);
    auto& screen = open<JBDetailTableViewController>("JailBreakFacts");
    // Builds the content anew on each call, so it reflects the current switch and filter. A row
    // becomes its title plus "+" when the verdict is Holds and "-" for any other verdict.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (const auto& section : screenContent(screen).sections) {
            for (const auto& row : section.rows)
                shown.push_back(row.title.value_or("") +
                                (row.verdict == RowVerdict::Holds ? "+" : "-"));
        }
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"passed+", "failed-", "failed-"}));
    screen.setFailedOnly(true);
    EXPECT_EQ(titles(), (std::vector<std::string>{"failed-", "failed-"}));
    EXPECT_EQ(screen.titleNotes(), std::vector<std::string>{"failed only"});
    EXPECT_FALSE(screen.titleForHeaderInSection(0));

    screen.setFilterText("PASS");  // nothing failing passes
    EXPECT_TRUE(titles().empty());
    // The filter's note comes first although failed only was switched on earlier.
    EXPECT_EQ(screen.titleNotes(), (std::vector<std::string>{"filter: PASS", "failed only"}));
    // The filter is still "PASS" here, so the "passed" row coming back also shows that matching
    // ignores case.
    screen.setFailedOnly(false);
    EXPECT_EQ(titles(), std::vector<std::string>{"passed+"});
    screen.setFilterText("");

    auto& anomalies = open<ZozezuDetailTableViewController>("AnomalyFacts");
    anomalies.setFailedOnly(true);
    const ScreenContent none = screenContent(anomalies);
    // One section remains even without rows, which gives the message a header to appear in.
    ASSERT_EQ(none.sections.size(), 1u);
    EXPECT_EQ(none.sections[0].header, "No fact failed");
    EXPECT_TRUE(none.sections[0].rows.empty());
    const auto commands = anomalies.screenCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].key, 'f');
    // The command toggles: failed only was on, so running it switches it off.
    commands[0].run();
    EXPECT_FALSE(anomalies.failedOnly());
}

TEST_F(DetailScreensTest, ResultCellPlacesItsDotAndNarrowsALongTitle) {
    // Text, accessory and info view are all set before layoutSubviews, since the frames checked
    // below are computed there.
    const auto cellWith = [](const std::string& title, int accessory) {
        auto cell = std::make_shared<ArtefactTableViewCell>("TestResultTableCell", 390);
        cell->textLabel()->setText(title);
        cell->textLabel()->setNumberOfLines(2);
        cell->detailTextLabel()->setText("");
        cell->setAccessoryType(accessory);
        cell->setInfoView(std::make_shared<View>(Rect{0, 0, 10, 10}));
        cell->layoutSubviews();
        return cell;
    };
    // The inset is the distance from the content view's right edge to the dot's centre. For a dot
    // 10 wide, an inset of 20 puts its left edge at width - 25, and an inset of 10 at width - 15.
    for (const auto& [accessory, inset] : {std::pair{0, 20.0}, std::pair{1, 10.0}}) {
        const auto shortTitle = cellWith("Fork disallowed", accessory);
        const double width = shortTitle->contentView()->bounds().width;
        const Rect dot = shortTitle->infoView()->frame();
        EXPECT_DOUBLE_EQ(dot.x + dot.width / 2, width - inset) << accessory;
        EXPECT_DOUBLE_EQ(dot.y + dot.height / 2, 22);
        // A cell without a dot but with the same text and accessory serves as the baseline: a
        // short title must keep exactly the frame it has there.
        auto plain = std::make_shared<TableViewCell>("x", 390);
        plain->textLabel()->setText("Fork disallowed");
        plain->setAccessoryType(accessory);
        plain->layoutSubviews();
        EXPECT_EQ(shortTitle->textLabel()->frame(), plain->textLabel()->frame());

        // 121 characters, too long for one line, with a space in the middle where the text can
        // wrap.
        const std::string longText(60, 'x');
        const auto longTitle = cellWith(longText + " " + longText, accessory);
        plain->textLabel()->setText(longText + " " + longText);
        plain->layoutSubviews();
        EXPECT_DOUBLE_EQ(longTitle->textLabel()->frame().width,
                         plain->textLabel()->frame().width - inset);
        EXPECT_DOUBLE_EQ(longTitle->textLabel()->frame().y, 3);  // two lines now
    }
    auto cell = std::make_shared<ArtefactTableViewCell>("TestResultTableCell", 390);
    cell->setInfoView(std::make_shared<View>(Rect{0, 0, 10, 10}));
    const auto second = std::make_shared<View>(Rect{0, 0, 10, 10});
    // Setting a second info view must remove the first; if both stayed, there would be four
    // subviews.
    cell->setInfoView(second);
    EXPECT_EQ(cell->contentView()->subviews().size(), 3u);  // two labels and one info view
    EXPECT_EQ(cell->contentView()->subviews().back(), second);
}

TEST_F(DetailScreensTest, ViewerShowsOneLevelAndOpensTheNext) {
    auto& viewer = open<RecursiveDictTableViewController>("PropertyList");
    const Value list = Value::array({Value::string("x"), Value::string("y")});
    viewer.setItems(
        Value::array({Value::string("b"), Value::integer(5), Value::boolean(true), list,
                      Value::integer(0), Value::boolean(false), Value::string("same")}));
    // Keys pair with items by position, so both lists have seven entries and must stay in step.
    viewer.setKeys(std::vector<std::string>{"a", "n", "t", "l", "zero", "f", "same"});
    viewer.setTitle("Top");
    const auto rows = screenContent(viewer).sections[0].rows;
    // Zero shows as "0" and false as "False", so neither is taken for a missing value. The list
    // has no value text because it opens instead, and "same" has none because its text equals its
    // key.
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
        {"a", "b"},    {"n", "5"},     {"t", "True"},         {"l", std::nullopt},
        {"zero", "0"}, {"f", "False"}, {"same", std::nullopt}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].title, expected[i].first);
        EXPECT_EQ(rows[i].value, expected[i].second) << expected[i].first;
        EXPECT_EQ(rows[i].disclosure, i == 3) << expected[i].first;
    }
    // A plain value opens nothing, so the stack stays at one screen.
    select(viewer, 0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    select(viewer, 3);
    auto& next = dynamic_cast<RecursiveDictTableViewController&>(*nav->topViewController());
    next.loadViewIfNeeded();
    EXPECT_EQ(next.title(), "l");
    EXPECT_EQ(screenContent(next).sections[0].rows.size(), 2u);
    // This level has no keys, so the string itself becomes the row's title.
    EXPECT_EQ(rowContent(next, {0, 1}).title, "y");

    // A list holding a dictionary: "Array" opens the dictionary's keys.
    next.setItems(Value::array({Value::dictionary({{"k", Value::integer(1)}})}));
    next.setKeys(std::nullopt);
    EXPECT_EQ(rowContent(next, {0, 0}).title, "Array");
    EXPECT_TRUE(rowContent(next, {0, 0}).disclosure);
    // The new screen is pushed on top of next, which stays on the stack, so the reference to it
    // remains valid.
    select(next, 0);
    auto& deepest = dynamic_cast<RecursiveDictTableViewController&>(*nav->topViewController());
    deepest.loadViewIfNeeded();
    // The opened screen takes its title from the selected row, as "l" did one level up.
    EXPECT_EQ(deepest.title(), "Array");
    EXPECT_EQ(rowContent(deepest, {0, 0}).title, "k");
    EXPECT_EQ(rowContent(deepest, {0, 0}).value, "1");
}

}  // namespace
}  // namespace tarnwick
