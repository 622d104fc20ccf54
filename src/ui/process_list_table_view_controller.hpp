#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/view_controller.hpp"
#include "process/process_table.hpp"

namespace tarnwick {

// The orders the process list can show: by process id (the table's own), by name, by signer.
enum class ProcessOrder { Pid, Name, Signer };

// "pid", "name" or "signer".
std::string processOrderName(ProcessOrder order);
// The record indices of the table in the given order; ties keep ascending pids.
std::vector<std::size_t> processRowsInOrder(const std::vector<ProcessRecord>& records,
                                            ProcessOrder order);
// Who signed a record's signature, as one sortable text: the signer's common name (or
// organisation) for a certificate, else the signer text ("adhoc", "not signed", ...).
std::string signerTextOfRecord(const ProcessRecord& record);

// The running processes whose code signature the kernel describes, one row each; a row opens
// the process's code-signing details in the property-list viewer.
class ProcessListTableViewController : public TableViewController {
  public:
    ~ProcessListTableViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void becomeActive();
    // Rebuilds the shared process table and reloads the rows, in the screen's order.
    void dataReload();
    ProcessOrder order() const { return order_; }
    void setOrder(ProcessOrder order);

    int numberOfSections() override { return 1; }
    int numberOfRowsInSection(int) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;
    void prepareForSegue(StoryboardSegue& segue, void* sender) override;
    std::vector<std::string> titleNotes() const override;
    std::vector<ScreenCommand> screenCommands() override;

  private:
    const ProcessRecord* recordAtRow(int row) const;

    ProcessOrder order_ = ProcessOrder::Pid;
    std::vector<std::size_t> rows_;  // indices into the shared table, in the shown order
};

}  // namespace tarnwick
