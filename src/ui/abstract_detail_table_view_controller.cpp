#include "ui/abstract_detail_table_view_controller.hpp"

#include <algorithm>

#include "core/artefact_manager.hpp"
#include "foundation/log.hpp"
#include "process/process_probe.hpp"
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
    artefacts_.clear();
    if (const auto* facts = ArtefactManager::getAllArtefactsForUsage(usage)) {
        for (const auto& [identifier, artefact] : *facts)
            artefacts_.push_back(artefact);
    }
    std::stable_sort(artefacts_.begin(), artefacts_.end(),
                     [](const auto& a, const auto& b) { return a->orderNr() < b->orderNr(); });
    cellIdentifier_ = std::move(cellIdentifier);
    chooseShown();
}

void AbstractDetailTableViewController::chooseShown() {
    shown_.clear();
    const ProcessScanScope evaluation;
    for (const auto& artefact : artefacts_) {
        if (!failedOnly_ || !artefact->getFact()) shown_.push_back(artefact);
    }
}

void AbstractDetailTableViewController::setFailedOnly(bool failedOnly) {
    failedOnly_ = failedOnly;
    chooseShown();
    if (tableView()) tableView()->reloadData();
}

void AbstractDetailTableViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (failedOnly_) chooseShown();
}

const std::shared_ptr<Artefact>& AbstractDetailTableViewController::artefactAtRow(int row) const {
    return shown_.at(static_cast<std::size_t>(row));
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
    return {{'f', "failed facts only, or every fact", [this] { setFailedOnly(!failedOnly_); }}};
}

std::shared_ptr<TableViewCell> AbstractDetailTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier(cellIdentifier_, indexPath);
    const auto& artefact = artefactAtRow(indexPath.row);
    cell->textLabel()->setLineBreakMode(0);
    cell->textLabel()->setNumberOfLines(2);
    cell->detailTextLabel()->setText("");
    // Some facts form their titles from what the evaluation found: read them after it.
    const bool holds = artefact->getFact();
    cell->textLabel()->setText(holds ? artefact->titleFactPassed() : artefact->titleFactFailed());
    cell->setAccessoryType(artefact->details() ? UITableViewCellAccessoryDisclosureIndicator
                                               : UITableViewCellAccessoryNone);
    if (auto* result = dynamic_cast<ArtefactTableViewCell*>(cell.get())) {
        result->setInfoView(
            std::make_shared<ColorDot>(holds ? Color::greenColor() : Color::redColor()));
        result->setVerdict(holds);
    }
    return cell;
}

void AbstractDetailTableViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    const auto& artefact = artefactAtRow(indexPath.row);
    if (artefact->details()) performSegueWithIdentifier("showDetails", artefact.get());
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void AbstractDetailTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    NSLog("Log %@", segue.destination);
    if (segue.identifier != "showDetails") return;
    auto* viewer = dynamic_cast<RecursiveDictTableViewController*>(segue.destination.get());
    if (!viewer || !sender) return;
    Value::Array lines;
    for (auto& line :
         static_cast<Artefact*>(sender)->details().value_or(std::vector<std::string>{}))
        lines.push_back(Value::string(std::move(line)));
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
