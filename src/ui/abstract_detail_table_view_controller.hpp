#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/fact_evaluation.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

// How a fact's row shows the fact.
RowVerdict rowVerdict(const FactRow& row);

// A list of security facts, one row each with its title and a dot of its state's colour; a fact
// with details lines opens them. The facts are evaluated together when the screen appears, never
// row by row. The subclasses choose the usage and the cell prototype.
class AbstractDetailTableViewController : public TableViewController {
  public:
    // The screen's facts as last evaluated, by order number.
    const std::vector<FactRow>& facts() const { return facts_; }
    const std::string& cellIdentifier() const { return cellIdentifier_; }
    // The fact a row shows.
    const FactRow& factAtRow(int row) const;

    // With failed only, the screen lists just the facts that failed in its last evaluation, and
    // says so when none did.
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
    // Chooses the usage whose facts the screen lists and evaluates them.
    void loadArtefacts(int usage, std::string cellIdentifier);

  private:
    void evaluate();
    void chooseShown();

    int usage_ = kJailbreakUsage;
    std::vector<FactRow> facts_;
    std::vector<const FactRow*> shown_;
    std::string cellIdentifier_;
    bool failedOnly_ = false;
    bool evaluatedOnLoad_ = false;  // the first appearance follows the load's evaluation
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
