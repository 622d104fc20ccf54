#include "ui/abstract_detail_table_view_controller.hpp"

#include <algorithm>

#include "core/fact_advice.hpp"
#include "foundation/log.hpp"
#include "ui/artefact_table_view_cell.hpp"
#include "ui/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kJailbreak("JBDetailTableViewController", [] {
    return std::make_shared<JBDetailTableViewController>();
});
const ViewControllerClasses::Registrar kAnomaly("ZozezuDetailTableViewController", [] {
    return std::make_shared<ZozezuDetailTableViewController>();
});
}  // namespace

void AbstractDetailTableViewController::loadArtefacts(int usage, std::string cellIdentifier) {
    usage_ = usage;
    cellIdentifier_ = std::move(cellIdentifier);
    evaluate();
    evaluatedOnLoad_ = true;
}

void AbstractDetailTableViewController::evaluate() {
    const FactEvaluation evaluation;
    facts_ = evaluation.rowsOfUsage(usage_);
    chooseShown();
}

void AbstractDetailTableViewController::chooseShown() {
    shown_.clear();
    for (const auto& row : facts_) {
        if (!failedOnly_ || !row.fact) shown_.push_back(&row);
    }
}

void AbstractDetailTableViewController::setFailedOnly(bool failedOnly) {
    failedOnly_ = failedOnly;
    chooseShown();
    if (tableView()) tableView()->reloadData();
}

void AbstractDetailTableViewController::viewWillAppear(bool animated) {
    // Coming back from a fact's details is appearing anew: the device may have changed since.
    if (!evaluatedOnLoad_) evaluate();
    evaluatedOnLoad_ = false;
    TableViewController::viewWillAppear(animated);
}

const FactRow& AbstractDetailTableViewController::factAtRow(int row) const {
    return *shown_.at(static_cast<std::size_t>(row));
}

std::optional<std::string> AbstractDetailTableViewController::titleForHeaderInSection(int) {
    if (failedOnly_ && shown_.empty()) return "No fact failed";
    return std::nullopt;
}

std::vector<std::string> AbstractDetailTableViewController::titleNotes() const {
    auto notes = TableViewController::titleNotes();
    if (failedOnly_) notes.emplace_back("failed only");
    return notes;
}

std::vector<ScreenCommand> AbstractDetailTableViewController::screenCommands() {
    return {{'f', [this] { setFailedOnly(!failedOnly_); }}};
}

std::shared_ptr<TableViewCell> AbstractDetailTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier(cellIdentifier_, indexPath);
    const FactRow& fact = factAtRow(indexPath.row);
    cell->textLabel()->setLineBreakMode(0);
    cell->textLabel()->setNumberOfLines(2);
    cell->detailTextLabel()->setText("");
    const bool holds = fact.fact;
    cell->textLabel()->setText(fact.title);
    cell->setAccessoryType(fact.details ? UITableViewCellAccessoryDisclosureIndicator
                                        : UITableViewCellAccessoryNone);
    if (auto* result = dynamic_cast<ArtefactTableViewCell*>(cell.get())) {
        result->setInfoView(
            std::make_shared<ColorDot>(holds ? Color::greenColor() : Color::redColor()));
        result->setVerdict(holds);
    }
    return cell;
}

void AbstractDetailTableViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    const FactRow& fact = factAtRow(indexPath.row);
    if (fact.details) performSegueWithIdentifier("showDetails", const_cast<FactRow*>(&fact));
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void AbstractDetailTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    NSLog("Log %@", segue.destination);
    if (segue.identifier != "showDetails") return;
    auto* viewer = dynamic_cast<RecursiveDictTableViewController*>(segue.destination.get());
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
    loadArtefacts(kJailbreakUsage, "TestResultTableCell");
}

void ZozezuDetailTableViewController::viewDidLoad() {
    AbstractDetailTableViewController::viewDidLoad();
    loadArtefacts(kAnomalyUsage, "ZozezuDetailsTableCell");
}

}  // namespace tarnwick
