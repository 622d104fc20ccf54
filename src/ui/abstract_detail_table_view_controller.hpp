#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/artefact.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

// A list of security facts, one row each with its current title and a green or red dot; a fact
// with details lines opens them. The subclasses choose the usage and the cell prototype.
class AbstractDetailTableViewController : public TableViewController {
  public:
    const std::vector<std::shared_ptr<Artefact>>& artefacts() const { return artefacts_; }
    const std::string& cellIdentifier() const { return cellIdentifier_; }

    // With failed only, the screen lists just the facts that failed when it was switched on
    // (or last appeared), and says so when none did.
    bool failedOnly() const { return failedOnly_; }
    void setFailedOnly(bool failedOnly);

    int numberOfSections() override { return 1; }
    int numberOfRowsInSection(int) override { return static_cast<int>(shown_.size()); }
    std::optional<std::string> titleForHeaderInSection(int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;
    void prepareForSegue(StoryboardSegue& segue, void* sender) override;
    void viewWillAppear(bool animated) override;
    std::vector<std::string> titleNotes() const override;
    std::vector<ScreenCommand> screenCommands() override;

  protected:
    // Takes the facts of the usage from the registry, sorted by order number.
    void loadArtefacts(int usage, std::string cellIdentifier);

  private:
    void chooseShown();
    const std::shared_ptr<Artefact>& artefactAtRow(int row) const;

    std::vector<std::shared_ptr<Artefact>> artefacts_;
    std::vector<std::shared_ptr<Artefact>> shown_;
    std::string cellIdentifier_;
    bool failedOnly_ = false;
};

class JBDetailTableViewController : public AbstractDetailTableViewController {
  public:
    void viewDidLoad() override;
};

class ZozezuDetailTableViewController : public AbstractDetailTableViewController {
  public:
    void viewDidLoad() override;
};

}  // namespace tarnwick
