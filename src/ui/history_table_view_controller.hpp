#pragma once

#include <memory>

#include "core/info_item.hpp"
#include "foundation/run_loop.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

// The recent past of an item's figure: a graph over the last ten minutes, then its current,
// lowest, highest and mean value and how many samples there are. It samples and redraws once a
// second while shown.
class HistoryTableViewController : public TableViewController {
  public:
    ~HistoryTableViewController() override;

    // The item whose history the screen shows; the title becomes the figure's name.
    void setItem(std::shared_ptr<InfoItem> item);

    int numberOfSections() override { return 2; }
    int numberOfRowsInSection(int section) override;
    std::optional<std::string> titleForHeaderInSection(int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    double heightForRowAtIndexPath(IndexPath indexPath) override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void stopTimer();

    std::shared_ptr<InfoItem> item_;
    std::shared_ptr<Timer> timer_;
};

// "42 over 41 s", "600 over 9 min 59 s"; for one sample, that a history needs the screen open
// for a while.
std::string sampleCountText(std::size_t count, double seconds);

}  // namespace tarnwick
