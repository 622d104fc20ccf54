/*
 * Follows a jailbreak verdict from property lists to the text shown in a summary row. Each test
 * ships small resources, registers file facts or stubs, loads the definitions, and then asks the
 * detector for a name. A definition matches when all its listed facts are false; if none matches,
 * a custom check looks for a false fact among the usage 1 artefacts. The summary rows sit on top
 * and keep a verdict once they have one. Resources must be shipped before the matching load call,
 * because loading reads them through the main bundle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/artefact_manager.hpp"
#include "core/file_exists_artefact.hpp"
#include "core/info_item_manager.hpp"
#include "core/jail_break_info_item.hpp"
#include "core/jail_break_manager.hpp"
#include "core/zozezu_list_info_item.hpp"
#include "foundation/bundle.hpp"
#include "foundation/property_list.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// Wraps plain strings in an array value; an empty list gives an empty array, which is distinct
// from leaving the key out.
Value list(std::initializer_list<const char*> items) {
    Value::Array values;
    for (const char* item : items)
        values.push_back(Value::string(item));
    return Value::array(std::move(values));
}

Value definition(const char* title, Value artefacts, Value files) {
    return Value::dictionary(
        {{"Title", Value::string(title)}, {"Artefacts", artefacts}, {"Files", files}});
}

// Each test ships its own small resources in a folder of its own.
class JailBreakTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        // The base set-up runs first and its tear-down last, so the folder exists only within the
        // base fixture's lifetime.
        TarnwickTest::SetUp();
        dir = testing::scratchFolder("tarnwick-jb");
        std::filesystem::create_directories(dir);
        Bundle::main().setResourceDirectories({dir});
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        TarnwickTest::TearDown();
    }
    // Ships a resource; the bundle reads its resources anew, as a new program would.
    void ship(const std::string& name, const Value& value) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the bundle is pointed at the folder again.
        std::ofstream(dir / (name + ".plist")) << toXmlPropertyList(value);
        Bundle::main().setResourceDirectories({dir});
    }
    std::shared_ptr<testing::StubArtefact> fact(const std::string& id, bool value, int usage = 1) {
        auto a = std::make_shared<testing::StubArtefact>(id, value);
        // Registering straight with the manager writes no log line, which lets tests compare the
        // whole log after calling this.
        ArtefactManager::registerArtefact(a, usage);
        return a;
    }
    // Reloads the definitions and uses a new detector on every call, so a second call sees newly
    // shipped definitions and changed facts.
    std::string verdict() {
        CustomJailBreak::load();
        return JBDetectorManager().getJailbreakName();
    }

    std::filesystem::path dir;
};

TEST_F(JailBreakTest, FileFactsTakeOrderNumbersAndTheDefinitionsReplaceTheirPaths) {
    ship("FileList", Value::dictionary({{"FileExists", list({"/System", "/usr/lib"})},
                                        {"FileDoesNotExists", list({"/a", "/b", "/c"})}}));
    ship("JailBreaks",
         Value::dictionary({{"one", definition("One", list({}), list({"/b", "/System"}))}}));
    FileExistsArtefact::load();
    const auto order = [](const std::string& id) {
        return ArtefactManager::getArtefact(id)->orderNr();
    };
    // Required paths count up from 100 and forbidden ones from 200, by position in their list:
    // "/usr/lib" is second, hence 101.
    EXPECT_EQ(order("vexmoor.artefact.fileExists./usr/lib"), 101);
    EXPECT_EQ(order("vexmoor.artefact.fileDoesNotExists./a"), 200);
    // "/b" would have been 201, but the jailbreak definition replaces it with order number 12.
    // "/c" keeps 202, so the replacement does not shift its neighbours.
    EXPECT_EQ(order("vexmoor.artefact.fileDoesNotExists./b"), 12);
    EXPECT_EQ(order("vexmoor.artefact.fileDoesNotExists./c"), 202);
    // "/System" is both a path that must exist and one a jailbreak leaves: two opposite facts.
    EXPECT_EQ(order("vexmoor.artefact.fileExists./System"), 100);
    EXPECT_EQ(order("vexmoor.artefact.fileDoesNotExists./System"), 12);
    // Two facts for required paths plus four for forbidden ones: "/a", "/b", "/c" and "/System".
    // The replaced "/b" counts once.
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefacts(), 6);
    EXPECT_EQ(countLog("File: /b"), 1);

    auto absent = ArtefactManager::getArtefact("vexmoor.artefact.fileDoesNotExists./a");
    EXPECT_EQ(absent->titleFactPassed(), "File \"/a\" does not exist");
    EXPECT_EQ(absent->titleFactFailed(), "File \"/a\" exist");
    EXPECT_TRUE(absent->getFact());
    // The fact is worked out on each call, so adding the file to the fake device flips it without
    // a reload.
    device->contents().files["/a"] = {FileType::Regular, {}};
    EXPECT_FALSE(absent->getFact());
    EXPECT_EQ(
        ArtefactManager::getArtefact("vexmoor.artefact.fileExists./usr/lib")->titleFactFailed(),
        "File \"/usr/lib\" does not exist");
}

TEST_F(JailBreakTest, SoundDeviceYieldsNoJailbreakAfterTryingEveryDefinition) {
    ship("JailBreaks",
         Value::dictionary({{"a", definition("Alpha", list({"vexmoor.artefact.ok"}), list({}))},
                            {"b", definition("Beta", list({"vexmoor.artefact.ok"}), list({}))}}));
    // A definition needs its facts to be false, so this true one rules out both. It also passes
    // the custom check, which leaves no jailbreak.
    fact("vexmoor.artefact.ok", true);
    EXPECT_EQ(verdict(), "No Jailbreak found");
    EXPECT_EQ(countLog("Testing for Alpha"), 1);
    EXPECT_EQ(countLog("Testing for Beta"), 1);
    EXPECT_EQ(countLog("Testing for custom JB"), 1);
}

TEST_F(JailBreakTest, EmptyDefinitionMatchesAtOnce) {
    ship("JailBreaks", Value::dictionary({{"e", definition("Empty", list({}), list({}))}}));
    // With nothing to contradict it, a definition with empty lists matches. The same goes for one
    // that has no list keys at all, as shipped next.
    EXPECT_EQ(verdict(), "Empty");
    ship("JailBreaks",
         Value::dictionary({{"e", Value::dictionary({{"Title", Value::string("Bare")}})}}));
    EXPECT_EQ(verdict(), "Bare");
}

TEST_F(JailBreakTest, MatchingDefinitionWinsWithoutTheCustomCheck) {
    device->contents().files["/jb"] = {FileType::Directory, {}};
    ship("FileList", Value::dictionary());
    // All three facts read false: the stub is broken, the unknown id has no artefact and so counts
    // as false, and "/jb" exists on the device.
    ship("JailBreaks",
         Value::dictionary(
             {{"m",
               definition("Matched", list({"vexmoor.artefact.broken", "vexmoor.artefact.unknown"}),
                          list({"/jb"}))}}));
    FileExistsArtefact::load();
    fact("vexmoor.artefact.broken", false);
    // This false fact would trigger the custom check, but the match ends the search before that
    // check runs.
    fact("vexmoor.artefact.other", false);
    EXPECT_EQ(verdict(), "Matched");
    EXPECT_EQ(countLog("Testing for custom JB"), 0);
}

TEST_F(JailBreakTest, CustomCheckSkipsTheKernelTaskFact) {
    ship("JailBreaks", Value::dictionary());
    // A false value for this one id does not count in the custom check; any other false fact here,
    // such as the one added below, does.
    fact("vexmoor.artefact.taskForPidZero", false);
    fact("vexmoor.artefact.fine", true);
    EXPECT_EQ(verdict(), "No Jailbreak found");
    fact("vexmoor.artefact.other", false);
    clearLog();
    EXPECT_EQ(verdict(), "Custom Jailbreak");
    EXPECT_EQ(countLog("Fact vexmoor.artefact.other is False, could be jailbroken."), 1);
}

TEST_F(JailBreakTest, AbsentRequiredFileYieldsCustomJailbreak) {
    ship("FileList", Value::dictionary({{"FileExists", list({"/System"})}}));
    ship("JailBreaks", Value::dictionary());
    FileExistsArtefact::load();
    // The device has no "/System", so the fact for the required path is false and the custom check
    // reports it.
    EXPECT_EQ(verdict(), "Custom Jailbreak");
    device->contents().files["/System"] = {FileType::Directory, {}};
    EXPECT_EQ(verdict(), "No Jailbreak found");
}

TEST_F(JailBreakTest, OneVerdictLogsItsLinesInOrder) {
    ship("JailBreaks",
         Value::dictionary(
             {{"x",
               definition("Xeno", list({"vexmoor.artefact.a", "vexmoor.artefact.b"}), list({}))}}));
    fact("vexmoor.artefact.a", false);
    fact("vexmoor.artefact.b", true);
    // Loading is done apart from the verdict here so that the log can be cleared in between,
    // leaving only the lines of the check itself.
    CustomJailBreak::load();
    clearLog();
    EXPECT_EQ(JBDetectorManager().getJailbreakName(), "Custom Jailbreak");
    // The definition fails because "b" is true, and it writes no line for "a", which is false as
    // wanted. That same false "a" then makes the custom check succeed.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "Testing for Xeno",
                              "Fact vexmoor.artefact.b is True but should be False.",
                              "Testing for custom JB",
                              "Fact vexmoor.artefact.a is False, could be jailbroken.",
                          }));
}

// Overrides only the texts and the two id lists, so checkForJB is the base version: positive tests
// must be true, negative ones false, and each fact is logged in that order.
TEST_F(JailBreakTest, DefaultJailBreakEvaluationAndEmptyLists) {
    struct Listed : JailBreak {
        Text title() override { return "Listed"; }
        std::string description() const override { return "Listed JB"; }
        Text uuid() override { return "jb.listed"; }
        Identifiers positiveTests() override {
            return std::vector<std::string>{"vexmoor.artefact.t"};
        }
        Identifiers negativeTests() override {
            return std::vector<std::string>{"vexmoor.artefact.f"};
        }
    } listed;
    fact("vexmoor.artefact.t", true);
    fact("vexmoor.artefact.f", false);
    EXPECT_TRUE(listed.checkForJB());
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "Testing for Listed", "Fact vexmoor.artefact.t is True.",
                              "Fact vexmoor.artefact.f is False.", "Listed is installed"}));
    clearLog();
    // No list and an empty list both pass, without logging.
    EXPECT_TRUE(listed.checkIfAllTestsInArrayAreTrue(std::nullopt));
    EXPECT_TRUE(listed.checkIfAllTestsInArrayAreFalse(std::vector<std::string>{}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(JailBreakTest, SummaryRowsCacheTheirVerdicts) {
    ship("FileList", Value::dictionary({{"FileDoesNotExists", list({"/jb"})}}));
    ship("JailBreaks", Value::dictionary());
    FileExistsArtefact::load();
    CustomJailBreak::load();
    JailBreakInfoItem jailbreak;
    ZozezuListInfoItem anomalies;
    const auto holding = fact("vexmoor.artefact.holding", true, 0);
    EXPECT_EQ(anomalies.details(), "No anomaly detected");
    // One evaluation so far; the later checks of this counter show whether anyone asked the fact
    // again.
    EXPECT_EQ(holding->evaluations, 1);
    EXPECT_EQ(countLog("Fact vexmoor.artefact.holding is False, seems fishi."), 0);
    EXPECT_EQ(jailbreak.details(), "No Jailbreak found");
    // A new evaluation would now find a false fact, so the unchanged text and the empty log prove
    // that the row answers from its kept verdict.
    device->contents().files["/jb"] = {FileType::Directory, {}};
    clearLog();
    EXPECT_EQ(jailbreak.details(), "No Jailbreak found");
    EXPECT_TRUE(logLines().empty());

    ZozezuListInfoItem fresh;
    auto first = fact("vexmoor.artefact.first", false, 0);
    auto second = fact("vexmoor.artefact.second", false, 0);
    EXPECT_EQ(fresh.details(), "Anomaly detected");
    EXPECT_EQ(fresh.details(), "Anomaly detected");
    EXPECT_EQ(countLog("Fact vexmoor.artefact.first is False, seems fishi."), 1);
    // The search stops at the first false fact, and the second details() call evaluates nothing,
    // so the two stubs share a single evaluation. "holding" is not asked either, although it was
    // registered earlier.
    EXPECT_EQ(first->evaluations + second->evaluations, 1);
    EXPECT_EQ(holding->evaluations, 1);  // the first anomaly row kept its verdict
    EXPECT_EQ(fresh.segue(), "ZozezuListSegue");
    EXPECT_EQ(jailbreak.segue(), "JBDetectorSeque");
}

TEST_F(JailBreakTest, EmptyVerdictIsNotKept) {
    ship("JailBreaks", Value::dictionary({{"nameless", definition("", list({}), list({}))}}));
    // There is no explicit load call here; the row obtains the shipped definition without one.
    JailBreakInfoItem jailbreak;
    EXPECT_EQ(jailbreak.details(), "");
    EXPECT_EQ(countLog("Testing for "), 1);
    // The definition matches with an empty title. An empty text is treated as no verdict yet, so
    // the detector runs again and the count rises to 2.
    EXPECT_EQ(jailbreak.details(), "");
    EXPECT_EQ(countLog("Testing for "), 2);
}

}  // namespace
}  // namespace tarnwick
