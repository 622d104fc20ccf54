#pragma once

#include "kit/view_controller.hpp"

namespace tarnwick {

// The running processes whose code signature the kernel describes, one row each; a row opens
// the process's code-signing details in the property-list viewer.
class ProcessListTableViewController : public TableViewController {
  public:
    ~ProcessListTableViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void becomeActive();
    // Rebuilds the shared process table and reloads the rows.
    void dataReload();

    int numberOfSections() override { return 1; }
    int numberOfRowsInSection(int) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;
    void prepareForSegue(StoryboardSegue& segue, void* sender) override;
};

}  // namespace tarnwick
