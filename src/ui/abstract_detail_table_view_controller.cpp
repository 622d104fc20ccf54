/*
 * Lists the facts of one usage as table rows and opens a fact's details in a second screen. A
 * subclass picks the usage when its view loads, which evaluates the facts at once; later
 * appearances evaluate them again. The results stay in facts_, and shown_ points at those that
 * pass the failed-only filter, so rows, header and selection all work from shown_. Each evaluation
 * also passes on a verdict for the usage where there is one.
 */
#include "ui/abstract_detail_table_view_controller.hpp"

#include <algorithm>

#include "core/child_fact_evaluation.hpp"
#include "core/fact_advice.hpp"
#include "core/verdicts.hpp"
#include "foundation/log.hpp"
#include "ui/artefact_table_view_cell.hpp"
#include "ui/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace {
// Each registrar ties a class name to a function that makes the controller, and does so during
// static initialization, before any screen is asked for by name.
const ViewControllerClasses::Registrar kJailbreak("JBDetailTableViewController", [] {
    return std::make_shared<JBDetailTableViewController>();
});
const ViewControllerClasses::Registrar kAnomaly("ZozezuDetailTableViewController", [] {
    return std::make_shared<ZozezuDetailTableViewController>();
});

// Green and red for a pass and a failure only: a fact that does not apply passed nothing, one
// that could not read everything passed only part, and an accepted failure is still one.
Color verdictColor(RowVerdict verdict) {
    switch (verdict) {
        case RowVerdict::Holds:
            return Color::greenColor();
        case RowVerdict::Fails:
            return Color::redColor();
        case RowVerdict::Accepted:
            return Color::yellowColor();
        case RowVerdict::NotVerified:
            return Color::orangeColor();
        case RowVerdict::NotApplicable:
            return Color::lightGrayColor();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new verdict is left out.
    return Color::lightGrayColor();
}

}  // namespace

RowVerdict rowVerdict(const FactRow& row) {
    // The order decides: not applicable wins over any outcome. An incomplete examination matters
    // only for a fact that holds, and acceptance only for one that fails, so a failure with unread
    // parts still counts as Fails.
    if (row.notApplicable) return RowVerdict::NotApplicable;
    if (row.fact) return row.notExamined ? RowVerdict::NotVerified : RowVerdict::Holds;
    return row.accepted ? RowVerdict::Accepted : RowVerdict::Fails;
}

void AbstractDetailTableViewController::loadArtefacts(int usage, std::string cellIdentifier) {
    usage_ = usage;
    cellIdentifier_ = std::move(cellIdentifier);
    evaluate();
    // Tells the first viewWillAppear that these results are fresh, which spares a second
    // evaluation right after loading.
    evaluatedOnLoad_ = true;
}

void AbstractDetailTableViewController::evaluate() {
    // In the inspector on the live host a child evaluates, so that what the facts read never
    // grows the inspector; elsewhere, and where no child can be started, the facts stay here.
    std::optional<ChildFactEvaluation> evaluated;
    if (factScreensEvaluateInChild()) evaluated = evaluateUsageInChild(usage_);
    if (evaluated) {
        facts_ = std::move(evaluated->rows);
        // The overview's row that opens this screen judges what it shows.
        if (evaluated->verdict)
            ShownVerdicts::instance().publish(usage_, *evaluated->verdict, evaluated->number);
    } else {
        const FactEvaluation evaluation;
        facts_ = evaluation.rowsOfUsage(usage_);
        publishVerdict(usage_);
    }
    // The pointers in shown_ lead into the old facts_ and must be rebuilt whenever facts_ is
    // replaced, or they would dangle.
    chooseShown();
}

void AbstractDetailTableViewController::chooseShown() {
    shown_.clear();
    for (const auto& row : facts_) {
        // The filter looks at the outcome alone, so an accepted failure stays listed under failed
        // only.
        if (!failedOnly_ || !row.fact) shown_.push_back(&row);
    }
}

void AbstractDetailTableViewController::setFailedOnly(bool failedOnly) {
    failedOnly_ = failedOnly;
    // Filters the results at hand without evaluating again. The choice is kept even while there is
    // no table to reload.
    chooseShown();
    if (tableView()) tableView()->reloadData();
}

void AbstractDetailTableViewController::viewWillAppear(bool animated) {
    // Coming back from a fact's details is appearing anew: the device may have changed since.
    if (!evaluatedOnLoad_) evaluate();
    // Cleared after one use; left set, it would stop every later appearance from evaluating.
    evaluatedOnLoad_ = false;
    TableViewController::viewWillAppear(animated);
}

const FactRow& AbstractDetailTableViewController::factAtRow(int row) const {
    // A row outside the list, negative ones included, makes at() throw. The reference holds until
    // the next evaluation replaces facts_.
    return *shown_.at(static_cast<std::size_t>(row));
}

std::optional<std::string> AbstractDetailTableViewController::titleForHeaderInSection(int) {
    // Explains a list that the filter emptied; an unfiltered list gets no header, even when empty.
    if (failedOnly_ && shown_.empty()) return "No fact failed";
    return std::nullopt;
}

std::vector<std::string> AbstractDetailTableViewController::titleNotes() const {
    auto notes = TableViewController::titleNotes();
    if (failedOnly_) notes.emplace_back("failed only");
    return notes;
}

std::vector<ScreenCommand> AbstractDetailTableViewController::screenCommands() {
    // The command captures this controller, so it must not be run after the controller is gone.
    return {{'f', [this] { setFailedOnly(!failedOnly_); }}};
}

std::shared_ptr<TableViewCell> AbstractDetailTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier(cellIdentifier_, indexPath);
    const FactRow& fact = factAtRow(indexPath.row);
    cell->textLabel()->setLineBreakMode(0);
    cell->textLabel()->setNumberOfLines(2);
    cell->detailTextLabel()->setText("");
    cell->textLabel()->setText(fact.title);
    cell->setAccessoryType(fact.details ? UITableViewCellAccessoryDisclosureIndicator
                                        : UITableViewCellAccessoryNone);
    // Cells of another class show the title without a dot or verdict.
    if (auto* result = dynamic_cast<ArtefactTableViewCell*>(cell.get())) {
        const RowVerdict verdict = rowVerdict(fact);
        result->setInfoView(std::make_shared<ColorDot>(verdictColor(verdict)));
        result->setVerdict(verdict);
    }
    return cell;
}

void AbstractDetailTableViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    const FactRow& fact = factAtRow(indexPath.row);
    // The sender is an untyped, non-const pointer, hence the cast; prepareForSegue turns it back
    // into a const FactRow and only reads it. A fact without details is merely deselected.
    if (fact.details) performSegueWithIdentifier("showDetails", const_cast<FactRow*>(&fact));
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void AbstractDetailTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    NSLog("Log %@", segue.destination);
    if (segue.identifier != "showDetails") return;
    auto* viewer = dynamic_cast<RecursiveDictTableViewController*>(segue.destination.get());
    // The cast below relies on the sender being a FactRow, as didSelectRowAtIndexPath passes it
    // for this segue.
    if (!viewer || !sender) return;
    const auto& fact = *static_cast<const FactRow*>(sender);
    Value::Array lines;
    for (const auto& line : fact.details.value_or(std::vector<std::string>{}))
        lines.push_back(Value::string(line));
    // After the evidence, what the fact guards against and what to do about it.
    if (const auto advice = factAdvice(fact.identifier)) {
        lines.push_back(Value::string("Why it matters: " + advice->why));
        lines.push_back(Value::string("What to do: " + advice->whatToDo));
    }
    viewer->setKeys(std::nullopt);
    viewer->setItems(Value::array(std::move(lines)));
    viewer->setTitle("Details");
}

void JBDetailTableViewController::viewDidLoad() {
    AbstractDetailTableViewController::viewDidLoad();
    // Must run before the first appearance, which would otherwise evaluate with an empty cell
    // identifier still in place.
    loadArtefacts(kJailbreakUsage, "TestResultTableCell");
}

void ZozezuDetailTableViewController::viewDidLoad() {
    AbstractDetailTableViewController::viewDidLoad();
    // Replaces the default usage, which is the jailbreak one.
    loadArtefacts(kAnomalyUsage, "ZozezuDetailsTableCell");
}

}  // namespace tarnwick
