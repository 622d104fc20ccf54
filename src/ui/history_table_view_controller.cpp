/*
 * Shows one item's sample history as a graph row followed by five summary rows. The item arrives
 * through setItem, and until then both sections are empty. While the screen is shown, a one-second
 * timer reloads the whole table and the cells read the history afresh, so no figures are cached
 * here.
 */
#include "ui/history_table_view_controller.hpp"

#include <cmath>

#include "foundation/format.hpp"
#include "kit/screen.hpp"
#include "kit/series_view.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kRegistrar("HistoryTableViewController", [] {
    return std::make_shared<HistoryTableViewController>();
});

constexpr double kGraphHeight = 80;
// The position in this array also selects the case in cellForRowAtIndexPath, so the two must
// change together.
constexpr const char* kSummaryTitles[] = {"Now", "Minimum", "Maximum", "Mean", "Samples"};

std::string percent(double value) {
    return format("%0.1f%%", value);
}

}  // namespace

std::string sampleCountText(std::size_t count, double seconds) {
    if (count == 0) return "none yet";
    if (count == 1) return "1: the history grows by one a second while its screen is shown";
    // Rounding comes before the split into minutes, so 59.6 seconds reads "1 min 0 s" and not "60
    // s".
    const long whole = std::lround(seconds);
    const std::string span =
        whole < 60 ? std::to_string(whole) + " s"
                   : std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(count) + " over " + span;
}

HistoryTableViewController::~HistoryTableViewController() {
    stopTimer();
}

void HistoryTableViewController::setItem(std::shared_ptr<InfoItem> item) {
    item_ = std::move(item);
    // A null item and an item without a history both fall back to the plain title.
    const SampleHistory* history = item_ ? item_->history() : nullptr;
    setTitle(history ? history->label() : "History");
}

int HistoryTableViewController::numberOfRowsInSection(int section) {
    if (!item_) return 0;
    return section == 0 ? 1 : static_cast<int>(std::size(kSummaryTitles));
}

std::optional<std::string> HistoryTableViewController::titleForHeaderInSection(int section) {
    return section == 0 ? "LAST 10 MINUTES" : "SUMMARY";
}

double HistoryTableViewController::heightForRowAtIndexPath(IndexPath indexPath) {
    return indexPath.section == 0 ? kGraphHeight : UITableViewAutomaticDimension;
}

std::shared_ptr<TableViewCell> HistoryTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier("InfoCell", indexPath);
    cell->textLabel()->setText(std::nullopt);
    cell->detailTextLabel()->setText(std::nullopt);
    cell->setAccessoryView(nullptr);
    const SampleHistory* history = item_ ? item_->history() : nullptr;
    // An item without a history still has its rows counted, so they come back as cleared cells.
    if (!history) return cell;
    const auto samples = history->samples();
    if (indexPath.section == 0) {
        const Rect frame{0, 0, Screen::mainScreen().bounds().width - 35, kGraphHeight};
        cell->setAccessoryView(std::make_shared<SeriesView>(frame, samples, 0, 100));
        return cell;
    }
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= std::size(kSummaryTitles)) return cell;
    cell->textLabel()->setText(kSummaryTitles[row]);
    const auto summary = history->summary();
    std::optional<std::string> value;
    switch (row) {
        case 0:
            // With no samples the value stays unset and the row shows "--".
            if (!samples.empty()) value = percent(samples.back().value);
            break;
        case 1:
            if (summary) value = percent(summary->minimum);
            break;
        case 2:
            if (summary) value = percent(summary->maximum);
            break;
        case 3:
            if (summary) value = percent(summary->mean);
            break;
        default:
            // The span runs from first to last sample, so 42 samples a second apart cover 41 s.
            // The empty case is tested first because front() and back() need an element.
            value = sampleCountText(
                samples.size(), samples.empty() ? 0 : samples.back().time - samples.front().time);
            break;
    }
    cell->detailTextLabel()->setText(value.value_or("--"));
    return cell;
}

void HistoryTableViewController::viewWillAppear(bool) {
    // A repeated appearance keeps the running timer instead of adding a second one.
    if (timer_) return;
    std::weak_ptr<TableView> table = tableView();
    timer_ = Timer::scheduledTimerWithTimeInterval(
        1.0,
        [table] {
            if (auto t = table.lock()) t->reloadData();
        },
        true);
}

void HistoryTableViewController::viewWillDisappear(bool) {
    stopTimer();
}

// Both the destructor and viewWillDisappear come here, possibly one after the other; the reset
// makes a second call do nothing and lets the next appearance schedule anew.
void HistoryTableViewController::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

}  // namespace tarnwick
