/*
 * Checks that facts evaluated in a child process come back as they would from an evaluation in
 * this one. Encoding and decoding are first tried alone on handmade rows; then
 * evaluateUsageInChild takes the whole path, from artefacts registered in ArtefactManager to
 * decoded rows, a verdict and an evaluation number. Rows are compared as the text shown makes of
 * them, because a decoded row has no artefact pointer to compare.
 */
#include "core/child_fact_evaluation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/artefact_manager.hpp"
#include "core/verdicts.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// What a fact screen shows of a row: everything but the artefact, which stays in the child.
std::string shown(const FactRow& row) {
    // Unset optional texts print as "-", so a field holding exactly "-" would look unset; no row
    // of everyKindOfRow does.
    std::string text = row.identifier + "|" + std::to_string(row.usage) + "|" +
                       std::to_string(row.orderNr) + "|" + (row.fact ? "holds" : "fails") + "|" +
                       row.title + "|" + row.notApplicable.value_or("-") + "|" +
                       (row.accepted ? "accepted" : "") + "|" + row.notExamined.value_or("-");
    // Absent details get a text of their own, while an empty list adds nothing: the "empty" row
    // ends in "|accepted|-", so the two cases stay distinct.
    if (!row.details) return text + "|no details";
    for (const auto& line : *row.details)
        text += "|" + line;
    return text;
}

std::vector<std::string> shown(const std::vector<FactRow>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.push_back(shown(row));
    return texts;
}

FactRow row(std::string identifier, bool fact, std::string title) {
    // The values are positional and must follow the order in which FactRow takes them.
    return FactRow{nullptr,          kJailbreakUsage, 7,           std::move(identifier), fact,
                   std::move(title), std::nullopt,    std::nullopt};
}

std::vector<FactRow> everyKindOfRow() {
    std::vector<FactRow> rows;
    rows.push_back(row("plain", true, "passed"));
    auto withDetails = row("details", false, "12:3 found: \"x\"\nsecond line");
    // Lines that could mislead a decoder: an empty one, one with a colon, one that looks like a
    // counted field, and three NUL bytes that handling as a C string would lose.
    withDetails.details = std::vector<std::string>{"", "a:b", "5:abcde", std::string(3, '\0')};
    rows.push_back(withDetails);
    auto emptyDetails = row("empty", false, "");
    // Sets a list without lines, which must not come back as no list at all.
    emptyDetails.details.emplace();
    emptyDetails.accepted = true;
    rows.push_back(emptyDetails);
    auto notApplicable = row("n/a", true, "n/a");
    notApplicable.notApplicable = "Linux has no such thing";
    notApplicable.usage = kAnomalyUsage;
    // The sign must survive, and the other usage set above shows that each row carries its own.
    notApplicable.orderNr = -3;
    rows.push_back(notApplicable);
    auto partly = row("partly", true, "passed");
    partly.notExamined = "not examined: /root (permission denied)";
    partly.details = std::vector<std::string>{*partly.notExamined};
    rows.push_back(partly);
    return rows;
}

TEST(FactRowsAnswerTest, EveryFieldComesBackAsItWent) {
    const auto rows = everyKindOfRow();
    const auto decoded =
        decodedFactRows(encodedFactRows(rows, "Custom Jailbreak, 1 fact not verified"));
    // Stops here on failure, since the lines below dereference the result.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->verdict, "Custom Jailbreak, 1 fact not verified");
    EXPECT_EQ(shown(decoded->rows), shown(rows));
    for (const auto& row : decoded->rows)
        EXPECT_EQ(row.artefact, nullptr);
}

TEST(FactRowsAnswerTest, AnythingButTheWholeAnswerIsNoAnswer) {
    const std::string whole = encodedFactRows(everyKindOfRow(), "No Jailbreak found");
    // Tries each proper prefix, from the empty string to all but the last byte, so a cut that
    // falls between two fields must be noticed too.
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(decodedFactRows(std::string_view(whole).substr(0, size))) << size;
    // Surplus after the end, a foreign first byte, a number too large for 64 bits and a negative
    // one.
    for (const std::string& bad :
         std::vector<std::string>{whole + "0:", "x" + whole, "99999999999999999999:", "-1:"})
        EXPECT_FALSE(decodedFactRows(bad)) << bad;
}

class ChildFactEvaluationTest : public testing::TarnwickTest {};

TEST_F(ChildFactEvaluationTest, TheChildFindsWhatAnEvaluationHereFinds) {
    for (const auto& [id, value] : std::vector<std::pair<const char*, bool>>{
             {"sound", true}, {"broken", false}, {"also sound", true}}) {
        // Registration has to come before the call, so that the child has these facts to evaluate.
        ArtefactManager::registerArtefact(std::make_shared<testing::StubArtefact>(id, value),
                                          kJailbreakUsage);
    }
    const auto evaluated = evaluateUsageInChild(kJailbreakUsage);
    ASSERT_TRUE(evaluated);
    std::vector<FactRow> here;
    std::string verdict;
    {
        // Rows and verdict are both taken while this evaluation lives; the block ends it before
        // the later one is made.
        const FactEvaluation evaluation;
        here = evaluation.rowsOfUsage(kJailbreakUsage);
        verdict = shownVerdictOfUsage(kJailbreakUsage);
    }
    EXPECT_EQ(shown(evaluated->rows), shown(here));
    EXPECT_EQ(evaluated->verdict, verdict);
    // Placed among this program's evaluations when it started: the one made here came later.
    const FactEvaluation later;
    EXPECT_LT(evaluated->number, later.number());
}

// A fact that ends the process it is evaluated in.
class EndingFact : public testing::StubArtefact {
  public:
    EndingFact() : StubArtefact("ending", true) {}
    // _exit runs no exit handlers and flushes no streams, so the process ends at once; its status
    // 3 reappears in the title expected below.
    bool getFact() override { ::_exit(3); }
};

TEST_F(ChildFactEvaluationTest, AChildThatGivesNoAnswerGivesAFailingRowAndNoVerdict) {
    ArtefactManager::registerArtefact(std::make_shared<EndingFact>(), kJailbreakUsage);
    const auto evaluated = evaluateUsageInChild(kJailbreakUsage);
    // A result is still given when the child fails: the failure shows as one failing row, and the
    // verdict stays unset.
    ASSERT_TRUE(evaluated);
    EXPECT_FALSE(evaluated->verdict);
    ASSERT_EQ(evaluated->rows.size(), 1u);
    EXPECT_FALSE(evaluated->rows[0].fact);
    EXPECT_EQ(evaluated->rows[0].title,
              "The facts were not evaluated: the evaluation ended with status 3 without an answer");
}

}  // namespace
}  // namespace tarnwick
