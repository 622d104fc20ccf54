/*
 * Lists the processes of the shared process table in a chosen order and opens the signing details
 * of the one selected. The rows are indices into that table, not records of their own, so a
 * rebuild of the table must be followed by a new ordering and a reload, as dataReload does;
 * setOrder only orders the existing table again. The details of a selected row travel as the
 * untyped sender of the segue from didSelectRowAtIndexPath to prepareForSegue, which moves them
 * into the property-list viewer.
 */
#include "ui/process_list_table_view_controller.hpp"

#include <algorithm>

#include "foundation/format.hpp"
#include "kit/notification_center.hpp"
#include "process/process_details.hpp"
#include "process/process_table.hpp"
#include "process/signer.hpp"
#include "ui/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kRegistrar("ProcessListTableViewController", [] {
    return std::make_shared<ProcessListTableViewController>();
});
// Folds ASCII letters only, byte by byte. The bytes of other UTF-8 letters stay as they are, so
// "É" and "é" remain different sort keys.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string processOrderName(ProcessOrder order) {
    switch (order) {
        case ProcessOrder::Name:
            return "name";
        case ProcessOrder::Signer:
            return "signer";
        default:
            return "pid";
    }
}

std::string signerTextOfRecord(const ProcessRecord& record) {
    const Value signer =
        signerValue(record.blob ? findSignatureWrapper(*record.blob) : std::nullopt);
    if (const auto* text = signer.asString()) return *text;
    // The signer is not plain text here, so its parts are tried in order: the common name wins,
    // and the organisation stands in when there is no textual CN. With neither, the record sorts
    // under "unknown".
    for (const char* part : {"CN", "O"}) {
        const Value* value = signer.find(part);
        if (value && value->asString()) return *value->asString();
    }
    return "unknown";
}

std::vector<std::size_t> processRowsInOrder(const std::vector<ProcessRecord>& records,
                                            ProcessOrder order) {
    std::vector<std::size_t> rows(records.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    // Relies on the table already being in pid order, so no keys are built and no signature is
    // read.
    if (order == ProcessOrder::Pid) return rows;
    // The sort keys once per record, not once per comparison: a signer is read from its CMS.
    std::vector<std::string> keys;
    keys.reserve(records.size());
    for (const auto& record : records)
        keys.push_back(
            lowered(order == ProcessOrder::Name ? record.name : signerTextOfRecord(record)));
    // The sort moves rows while keys stay in record order, hence the lookup by record index.
    // Records with pids 7, 9, 12 named "b", "A", "a" have the keys b, a, a and give the rows 1, 2,
    // 0: the equal keys fall back to pid 9 before 12.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return records[a].pid < records[b].pid;
    });
    return rows;
}

ProcessListTableViewController::~ProcessListTableViewController() {
    // The observer's callback captures this, so the registration must end before the object does.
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
    // The rebuild comes first, because indices computed from the earlier records could name other
    // processes afterwards.
    ProcessTable::shared().rebuild();
    rows_ = processRowsInOrder(ProcessTable::shared().records, order_);
    tableView()->reloadData();
}

void ProcessListTableViewController::setOrder(ProcessOrder order) {
    order_ = order;
    rows_ = processRowsInOrder(ProcessTable::shared().records, order_);
    // The order can be set before there is a table view; the rows are ordered all the same and
    // only the reload is skipped.
    if (tableView()) tableView()->reloadData();
}

std::vector<std::string> ProcessListTableViewController::titleNotes() const {
    auto notes = TableViewController::titleNotes();
    notes.push_back("by " + processOrderName(order_));
    return notes;
}

std::vector<ScreenCommand> ProcessListTableViewController::screenCommands() {
    return {{'s', [this] {
                 setOrder(order_ == ProcessOrder::Pid    ? ProcessOrder::Name
                          : order_ == ProcessOrder::Name ? ProcessOrder::Signer
                                                         : ProcessOrder::Pid);
             }}};
}

// Checks both the row and the index behind it, since the table is shared and could have become
// shorter than when rows_ was computed. The pointer leads into the table's own records and must
// not be kept across a rebuild.
const ProcessRecord* ProcessListTableViewController::recordAtRow(int row) const {
    const auto& records = ProcessTable::shared().records;
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
    const std::size_t index = rows_[static_cast<std::size_t>(row)];
    return index < records.size() ? &records[index] : nullptr;
}

int ProcessListTableViewController::numberOfRowsInSection(int) {
    return static_cast<int>(rows_.size());
}

std::shared_ptr<TableViewCell> ProcessListTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier("MyCell", indexPath);
    const ProcessRecord* shown = recordAtRow(indexPath.row);
    // A cell has to be returned, so a row without a record is an error here, whereas a selection
    // of such a row is only deselected.
    if (!shown) throw std::out_of_range("no process row " + std::to_string(indexPath.row));
    const ProcessRecord& record = *shown;
    cell->setBackgroundColor(Color{1.0, 1.0, 1.0, 1.0, "whiteColor"});
    cell->textLabel()->setText(format("%s (%d)", record.name, record.pid));
    cell->detailTextLabel()->setText(format("%s", record.path));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void ProcessListTableViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    if (const ProcessRecord* record = recordAtRow(indexPath.row)) {
        // Passed by address from this stack frame, so the segue has to be prepared before
        // performSegueWithIdentifier returns.
        ProcessDetails details = detailsOfRecord(*record);
        performSegueWithIdentifier("showDetails", &details);
    }
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void ProcessListTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    if (segue.identifier != "showDetails" || !sender) return;
    auto* viewer = dynamic_cast<RecursiveDictTableViewController*>(segue.destination.get());
    if (!viewer) return;
    // The cast holds because didSelectRowAtIndexPath sends a ProcessDetails with this segue.
    // Moving out of it is fine, as the sender does not read it again.
    auto& details = *static_cast<ProcessDetails*>(sender);
    viewer->setKeys(std::move(details.keys));
    viewer->setItems(std::move(details.items));
    viewer->setTitle(std::move(details.title));
}

}  // namespace tarnwick
