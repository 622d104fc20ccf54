/*
 * Shows the shared process table as rows and hands a selected process's details to the viewer.
 * Each appearance of the view and each activation of the application rebuilds the table, then
 * reloads the rows. A selection builds the details and passes them through the segue's sender
 * pointer to prepareForSegue, which moves them into the destination.
 */
#include "process/process_list_table_view_controller.hpp"

#include "foundation/format.hpp"
#include "kit/notification_center.hpp"
#include "process/process_details.hpp"
#include "process/process_table.hpp"
#include "process/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kRegistrar("ProcessListTableViewController", [] {
    return std::make_shared<ProcessListTableViewController>();
});
}  // namespace

ProcessListTableViewController::~ProcessListTableViewController() {
    // The observer's callback holds a bare this, so it must be removed before the object goes.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ProcessListTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    NotificationCenter::defaultCenter().addObserver(this, UIApplicationDidBecomeActiveNotification,
                                                    [this] { becomeActive(); });
}

void ProcessListTableViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    tableView()->setBackgroundColor(Color{0.8, 0.8, 0.8, 1.0, ""});
    dataReload();
}

void ProcessListTableViewController::becomeActive() {
    dataReload();
}

void ProcessListTableViewController::dataReload() {
    // The rebuild comes first, because reloading makes the table view ask for the count and the
    // records.
    ProcessTable::shared().rebuild();
    tableView()->reloadData();
}

int ProcessListTableViewController::numberOfRowsInSection(int) {
    return ProcessTable::shared().count;
}

std::shared_ptr<TableViewCell> ProcessListTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier("MyCell", indexPath);
    // The reference lasts only until the next rebuild, so the cell takes its texts now. A row
    // outside the records makes at() throw.
    const auto& record = ProcessTable::shared().records.at(static_cast<std::size_t>(indexPath.row));
    cell->setBackgroundColor(Color{1.0, 1.0, 1.0, 1.0, "whiteColor"});
    cell->textLabel()->setText(format("%s (%d)", record.name, record.pid));
    cell->detailTextLabel()->setText(format("%s", record.path));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void ProcessListTableViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    const auto& records = ProcessTable::shared().records;
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A negative row becomes a huge unsigned number and fails this test too.
    if (row < records.size()) {
        ProcessDetails details = detailsOfRecord(records[row]);
        // The details live on this stack frame, so prepareForSegue must have taken them before
        // this call returns.
        performSegueWithIdentifier("showDetails", &details);
    }
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void ProcessListTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    // The identifier is the only sign of what the sender points to: the cast below is unchecked,
    // so "showDetails" must always come with a ProcessDetails.
    if (segue.identifier != "showDetails" || !sender) return;
    auto* viewer = dynamic_cast<RecursiveDictTableViewController*>(segue.destination.get());
    if (!viewer) return;
    auto& details = *static_cast<ProcessDetails*>(sender);
    viewer->setKeys(std::move(details.keys));
    viewer->setItems(std::move(details.items));
    viewer->setTitle(std::move(details.title));
}

}  // namespace tarnwick
