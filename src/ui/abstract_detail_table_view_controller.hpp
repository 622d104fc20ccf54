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

    int numberOfSections() override { return 1; }
    int numberOfRowsInSection(int) override { return static_cast<int>(artefacts_.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;
    void prepareForSegue(StoryboardSegue& segue, void* sender) override;

  protected:
    // Takes the facts of the usage from the registry, sorted by order number.
    void loadArtefacts(int usage, std::string cellIdentifier);

  private:
    std::vector<std::shared_ptr<Artefact>> artefacts_;
    std::string cellIdentifier_;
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
