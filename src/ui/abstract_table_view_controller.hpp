#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/info_item.hpp"
#include "foundation/run_loop.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

// Entry 2k of the section list is section k's header, entry 2k + 1 its items in display order.
using SectionListEntry = std::variant<std::string, std::vector<std::shared_ptr<InfoItem>>>;
using SectionList = std::vector<SectionListEntry>;

// The base of the section screens: rows from information items, refreshed once a second while
// a live item is shown, selection by web address or storyboard segue.
class AbstractTableViewController : public TableViewController {
  public:
    ~AbstractTableViewController() override;

    SectionList infoItems() const;
    void setInfoItems(SectionList list);
    bool dynamic() const { return dynamic_; }
    std::shared_ptr<Timer> liveTimer() const;

    int numberOfSections() override;
    int numberOfRowsInSection(int section) override;
    std::optional<std::string> titleForHeaderInSection(int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    double heightForRowAtIndexPath(IndexPath indexPath) override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;

    bool canPerformSegueWithIdentifier(const std::string& identifier) const;
    // Hands the item whose row was opened to its history screen.
    void prepareForSegue(StoryboardSegue& segue, void* sender) override;
    void startTimer();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The item shown at a position, or none.
    std::shared_ptr<InfoItem> itemAtIndexPath(IndexPath indexPath) const;

  protected:
    // Builds the section list from headers and identifiers. Identifiers that are not registered
    // are left out, so a screen stays usable while its items are still being built.
    void buildSections(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& sections);

  private:
    void stopTimer();
    // A row of an item that keeps a history, and no segue of its own, opens that history.
    bool opensHistory(InfoItem& item) const;

    mutable std::mutex lock_;
    SectionList infoItems_;
    std::shared_ptr<Timer> liveTimer_;
    bool dynamic_ = false;
    bool listening_ = false;  // to the verdicts published (ShownVerdicts)
    // The rows showing a live item, asked for again each second; the others are kept.
    std::shared_ptr<std::set<IndexPath>> liveRows_ = std::make_shared<std::set<IndexPath>>();
};

bool isWebAddress(const std::optional<std::string>& segue);

inline constexpr const char* kHistorySegue = "HistorySegue";

}  // namespace tarnwick
