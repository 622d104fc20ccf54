/*
 * Checks how a table screen turns registered items into cells, reacts to a selected row and runs
 * its refresh timer. The tests build their screens through the fixture's screenWith(), which
 * registers the items, creates the screen from a small storyboard described in code, puts it in a
 * navigation controller and gives it one section of the items' ids. They then call the table
 * methods directly, as a drawing table would, and read the resulting cells. Registries, screen
 * size, clock, run loop and the slow-row flag are shared by the process, so the order of set-up
 * steps matters, and loops that reuse an id reset that state first.
 */
#include "ui/abstract_table_view_controller.hpp"

#include <gtest/gtest.h>

#include "checks/ldid_signed_artefact.hpp"
#include "checks/packaged_code_artefacts.hpp"
#include "core/artefact_manager.hpp"
#include "core/info_item_manager.hpp"
#include "core/jail_break_info_item.hpp"
#include "core/profile.hpp"
#include "core/zozezu_list_info_item.hpp"
#include "foundation/process_wide.hpp"
#include "foundation/property_list.hpp"
#include "foundation/run_loop.hpp"
#include "kit/application.hpp"
#include "kit/navigation.hpp"
#include "kit/screen.hpp"
#include "kit/storyboard.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// Makes buildSections() public, so that the tests can fill a screen with sections of their own.
class SectionScreen : public AbstractTableViewController {
  public:
    using AbstractTableViewController::buildSections;
};

// The destination of the known segue. The tests check only that it lands on the navigation stack
// and ask it for no cell, so a null one will do.
class PlainScreen : public TableViewController {
  public:
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath) override { return nullptr; }
};

// Registered while the program starts, before a test runs. The names must equal the "class"
// strings in storyboardDescription(), by which the storyboard finds the factory.
const ViewControllerClasses::Registrar kSection("TestSectionScreen",
                                                [] { return std::make_shared<SectionScreen>(); });
const ViewControllerClasses::Registrar kPlain("TestPlainScreen",
                                              [] { return std::make_shared<PlainScreen>(); });

// Two scenes, where a segue's destination is the key of a scene ("Plain") and not the name of its
// class ("TestPlainScreen"). KnownSegue is the only segue, so any other identifier counts as
// missing.
Value storyboardDescription() {
    auto segue = Value::dictionary(
        {{"identifier", Value::string("KnownSegue")}, {"destination", Value::string("Plain")}});
    auto scene = Value::dictionary({{"class", Value::string("TestSectionScreen")},
                                    {"prototypes", Value::array({Value::string("InfoCell")})},
                                    {"segues", Value::array({segue})}});
    auto plain = Value::dictionary({{"class", Value::string("TestPlainScreen")}});
    return Value::dictionary({{"scenes", Value::dictionary({{"Section", scene}, {"Plain", plain}})},
                              {"tabs", Value::array({Value::string("Section")})}});
}

class AbstractTableViewControllerTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        storyboard = std::make_shared<Storyboard>(storyboardDescription());
    }

    // A screen of the given width showing one section of the given items.
    std::shared_ptr<SectionScreen> screenWith(std::vector<std::shared_ptr<InfoItem>> items,
                                              double width = 390) {
        // The size comes first, so that the screen is created and its cells are asked for at this
        // width.
        Screen::mainScreen().setSize(width, 844);
        std::vector<std::string> ids;
        for (auto& item : items) {
            InfoItemManager::registerInfoItem(item);
            // Dereferences the optional uuid, so an item passed in must have one. The ids keep the
            // order of the items: {0, 1} is the second item passed.
            ids.push_back(*item->uuid());
        }
        auto screen = std::dynamic_pointer_cast<SectionScreen>(
            storyboard->instantiateViewControllerWithIdentifier("Section"));
        // Kept in the fixture, so that the stack outlives this call and a test can look at what
        // was pushed. A further call replaces it.
        nav = std::make_shared<NavigationController>(screen);
        screen->buildSections({{"HEADER", ids}});
        return screen;
    }

    // An item titled `id`, whose uuid is the same text behind a fixed prefix. Two items of one id
    // in a test would share a uuid.
    std::shared_ptr<InfoItem> item(const std::string& id, Text details = "value") {
        auto i = std::make_shared<InfoItem>();
        i->setUuid("vexmoor.infoItem.test." + id);
        i->setTitle(id);
        i->setDetails(std::move(details));
        return i;
    }

    std::shared_ptr<Storyboard> storyboard;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(AbstractTableViewControllerTest, AFirstFrameShowsAVerdictPendingWithoutEvaluatingFacts) {
    // A fact that is false, so the computed verdict has an anomaly to report.
    auto fact = std::make_shared<testing::StubArtefact>("vexmoor.artefact.stub", false);
    ArtefactManager::registerArtefact(fact, kAnomalyUsage);
    auto screen = screenWith({std::make_shared<ZozezuListInfoItem>(), item("plain")});
    Application::sharedApplication().setDeferringSlowRows(true);
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "…");
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 1})->detailTextLabel()->text(), "value");
    // Has to be checked while rows are still deferred, because the next cell asked for evaluates
    // the fact.
    EXPECT_EQ(fact->evaluations, 0);
    Application::sharedApplication().setDeferringSlowRows(false);
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "Anomaly detected");
    EXPECT_EQ(fact->evaluations, 1);
    // Once computed the verdict is kept, and a deferring frame shows it.
    Application::sharedApplication().setDeferringSlowRows(true);
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "Anomaly detected");
    // The flag belongs to the shared application, so it is put back rather than left on.
    Application::sharedApplication().setDeferringSlowRows(false);
}

// A recorded Linux host that counts the questions that digest files.
class DigestCountingDevice : public SnapshotDevice {
  public:
    using SnapshotDevice::SnapshotDevice;
    // Counts the question, then answers it from the recording, so the facts see the same device as
    // without the count.
    std::optional<Provenance> provenance(std::int32_t pid) override {
        ++digestQuestions;
        return SnapshotDevice::provenance(pid);
    }
    Answer<PackagedCodeIntegrity> packagedCodeIntegrity() override {
        ++digestQuestions;
        return SnapshotDevice::packagedCodeIntegrity();
    }
    int digestQuestions = 0;
};

TEST_F(AbstractTableViewControllerTest, TheFirstFrameIsDrawnBeforeAnyFileIsDigested) {
    setCurrentProfile(Profile::linuxHost());
    const auto counting = std::make_shared<DigestCountingDevice>(
        readPropertyListFile(testing::sampleDevice("debian-intruded.plist")));
    // Takes the place of the fixture's own device, which `device` still points to; the count is
    // read through `counting`.
    setCurrentDevice(counting);
    load({&LDIDSignedArtefact::load, &PackagedCodeChangedArtefact::load,
          &PackagedCodeUnverifiedArtefact::load});
    auto screen =
        screenWith({std::make_shared<JailBreakInfoItem>(), std::make_shared<ZozezuListInfoItem>()});
    Application::sharedApplication().setDeferringSlowRows(true);
    // The cell itself is not looked at; asking for it is what could make the facts run.
    screen->cellForRowAtIndexPath({0, 0});
    screen->cellForRowAtIndexPath({0, 1});
    EXPECT_EQ(counting->digestQuestions, 0);
    Application::sharedApplication().setDeferringSlowRows(false);
    screen->cellForRowAtIndexPath({0, 0});
    screen->cellForRowAtIndexPath({0, 1});
    // Gives the zero above its meaning: the same two rows do ask for digests once they are no
    // longer deferred.
    EXPECT_GT(counting->digestQuestions, 0);
}

TEST_F(AbstractTableViewControllerTest, ValueLinesDependOnRowWidthAndTextLength) {
    struct Case {
        double width;
        std::size_t length;
        int lines;
    };
    // Three lines need both a width below 380 and more than 80 units: 379 with 81 gives three,
    // while 379 with 80 and 380 with 81 stay at two.
    const Case cases[] = {{379, 80, 2}, {379, 81, 3}, {380, 81, 2}, {390, 500, 2}, {320, 10, 2}};
    for (const auto& c : cases) {
        // Each case registers the same uuid again, so the registries are emptied first. The width
        // is set after this, in screenWith().
        resetProcessWideState();
        auto screen = screenWith({item("row", std::string(c.length, 'x'))}, c.width);
        const auto cell = screen->cellForRowAtIndexPath({0, 0});
        EXPECT_EQ(cell->detailTextLabel()->numberOfLines(), c.lines) << c.width << " " << c.length;
        // The lines share 32 points: 16 each for two lines, about 10.67 for three. The literal
        // 32.0 keeps the division from being a whole-number one.
        EXPECT_DOUBLE_EQ(cell->detailTextLabel()->fontSize(), 32.0 / c.lines);
        EXPECT_EQ(cell->detailTextLabel()->lineBreakMode(), 0);
        EXPECT_EQ(cell->textLabel()->numberOfLines(), 2);
    }
}

TEST_F(AbstractTableViewControllerTest, LengthCountsUtf16UnitsNotBytes) {
    // 81 two-byte characters are 81 units: three lines; 40 four-byte ones are 80 units: two.
    std::string umlauts;
    for (int i = 0; i < 81; ++i)
        umlauts += "\xC3\xA4";
    std::string emoji;
    for (int i = 0; i < 40; ++i)
        emoji += "\xF0\x9F\x98\x80";
    // In bytes the texts are 162 and 160 long, so a count of bytes would give both three lines.
    // The width of 320 is in the range where length matters.
    auto screen = screenWith({item("a", umlauts), item("b", emoji)}, 320);
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 0})->detailTextLabel()->numberOfLines(), 3);
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 1})->detailTextLabel()->numberOfLines(), 2);
}

TEST_F(AbstractTableViewControllerTest, ColourBecomesAHalfOpaqueTenPointDisc) {
    auto coloured = item("coloured");
    coloured->setColor(Color::greenColor());
    auto screen = screenWith({coloured, item("plain")});
    const auto disc = screen->cellForRowAtIndexPath({0, 0})->accessoryView();
    // Stops the test here on a null view, since the lines below dereference it.
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->frame(), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(disc->alpha(), 0.5);
    // Half the side of ten, which rounds the square into a circle.
    EXPECT_EQ(disc->cornerRadius(), 5);
    EXPECT_EQ(disc->backgroundColor(), Color::greenColor());
    EXPECT_EQ(screen->cellForRowAtIndexPath({0, 1})->accessoryView(), nullptr);
}

TEST_F(AbstractTableViewControllerTest, GraphRowShowsOnlyTheGraph) {
    auto graph = item("graph");
    graph->setGraphic(ItemGraphic::bar({1, 1}, 4, [](int) { return Color::blueColor(); }));
    // Set so that a colour disc would have a reason to appear; the graph must take the accessory's
    // place instead.
    graph->setColor(Color::redColor());
    auto screen = screenWith({graph});
    const auto cell = screen->cellForRowAtIndexPath({0, 0});
    EXPECT_FALSE(cell->textLabel()->text().has_value());
    EXPECT_FALSE(cell->detailTextLabel()->text().has_value());
    // The track and a segment per share, no colour disc.
    ASSERT_NE(cell->accessoryView(), nullptr);
    EXPECT_EQ(cell->accessoryView()->subviews().size(), 3u);
    // The last subview is a segment and has the colour from the graphic's function, not the item's
    // red.
    EXPECT_EQ(cell->accessoryView()->subviews().back()->backgroundColor(), Color::blueColor());
}

TEST_F(AbstractTableViewControllerTest, DisclosureOnlyForWebAddressesAndKnownSegues) {
    const std::pair<Text, int> cases[] = {
        {"https://www.vexmoor.example/", 1},
        {"http://www.vexmoor.example/", 1},
        {"KnownSegue", 1},
        {"MissingSegue", 0},
        {"ftp://host/", 0},
        {std::nullopt, 0},
    };
    for (const auto& [segue, accessory] : cases) {
        resetProcessWideState();
        auto row = item("row");
        row->setSegue(segue);
        auto screen = screenWith({row});
        EXPECT_EQ(screen->cellForRowAtIndexPath({0, 0})->accessoryType(), accessory)
            << segue.value_or("(none)");
    }
}

TEST_F(AbstractTableViewControllerTest, SelectionOpensAddressesFollowsSeguesAndDeselects) {
    auto web = item("web");
    web->setSegue("https://www.vexmoor.example/support");
    auto known = item("known");
    known->setSegue("KnownSegue");
    auto missing = item("missing");
    missing->setSegue("MissingSegue");
    auto screen = screenWith({web, known, missing});
    std::vector<std::string> opened;
    // Holds `opened` by reference, so it may be called only while this test runs. It returns
    // false, and the row is deselected all the same.
    Application::sharedApplication().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return false;
    });

    // Selected by hand, because the next line calls the handler directly. Without a selection the
    // check that it was cleared would prove nothing.
    screen->tableView()->selectRowAtIndexPath({0, 0});
    screen->didSelectRowAtIndexPath({0, 0});
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.vexmoor.example/support"});
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());

    // The missing segue goes before the known one, while the stack still holds one screen and an
    // unwanted push would show.
    screen->didSelectRowAtIndexPath({0, 2});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    screen->didSelectRowAtIndexPath({0, 1});
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<PlainScreen>(nav->topViewController()), nullptr);
}

TEST_F(AbstractTableViewControllerTest, StaticScreenNeverStartsTheTimer) {
    auto screen = screenWith({item("a"), item("b")});
    screen->viewWillAppear(true);
    screen->cellForRowAtIndexPath({0, 0});
    screen->cellForRowAtIndexPath({0, 1});
    // Appearing again after the rows were drawn is the moment at which a screen with a live row
    // restarts its timer; here nothing may start.
    screen->viewWillAppear(true);
    EXPECT_EQ(screen->liveTimer(), nullptr);
    EXPECT_EQ(countLog("start update Timer"), 0);
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST_F(AbstractTableViewControllerTest, LiveRowStartsTheTimerWhichStopsAndRestartsWithTheScreen) {
    auto live = item("live");
    live->setDynamic(true);
    auto screen = screenWith({item("static"), live});
    screen->viewWillAppear(true);
    EXPECT_EQ(screen->liveTimer(), nullptr);
    screen->cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(screen->liveTimer(), nullptr);
    // Drawing the live row starts the timer, not the screen's appearing or the static row before
    // it.
    screen->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(screen->liveTimer(), nullptr);
    // Asking for the live row again must not start a second timer, hence one log line.
    screen->cellForRowAtIndexPath({0, 1});
    EXPECT_EQ(countLog("start update Timer"), 1);

    const auto reloads = screen->tableView()->reloadCount();
    // The clock is manual and the run loop is fired by hand, so the timer comes due without
    // waiting.
    clock->advance(1.0);
    RunLoop::main().fireDueTimers();
    EXPECT_EQ(screen->tableView()->reloadCount(), reloads + 1);

    screen->viewWillDisappear(true);
    EXPECT_EQ(screen->liveTimer(), nullptr);
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
    // The timer starts again without a cell being asked for: the screen remembers that it showed a
    // live row.
    screen->viewWillAppear(true);
    EXPECT_NE(screen->liveTimer(), nullptr);
    EXPECT_EQ(countLog("start update Timer"), 2);
}

TEST_F(AbstractTableViewControllerTest, OddSectionListShowsOnlyCompletePairsAndSkipsUnregistered) {
    auto screen = screenWith({item("a")});
    // Replaces the section made by screenWith(). Of the two ids only the registered one becomes a
    // row.
    screen->buildSections({{"ONE", {"vexmoor.infoItem.test.a", "vexmoor.infoItem.test.nothing"}}});
    EXPECT_EQ(screen->numberOfRowsInSection(0), 1);
    auto list = screen->infoItems();
    // The list alternates a title and its rows, so this third entry is a title without rows, and
    // three entries make one section.
    list.emplace_back(std::string("DANGLING"));
    screen->setInfoItems(list);
    EXPECT_EQ(screen->numberOfSections(), 1);
    EXPECT_EQ(screen->titleForHeaderInSection(0), "ONE");
    // Section 1 would be the dangling title; asking for its rows gives zero.
    EXPECT_EQ(screen->numberOfRowsInSection(1), 0);
}

}  // namespace
}  // namespace tarnwick
