/*
 * Shows information items in a table and keeps the changing ones current. The sections lie in one
 * flat list that alternates a header and its items, so section s sits at 2s and 2s + 1;
 * buildSections fills it and the table methods read it under lock_. Drawing a dynamic item records
 * its path and starts a timer that reloads the recorded rows every second, and published verdicts
 * reload them too. Selecting a row opens a web address, follows a segue or shows the item's
 * history.
 */
#include "ui/abstract_table_view_controller.hpp"

#include "core/info_item_manager.hpp"
#include "core/verdicts.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "kit/application.hpp"
#include "ui/history_table_view_controller.hpp"
#include "ui/item_graphic_view.hpp"

namespace tarnwick {

bool isWebAddress(const std::optional<std::string>& segue) {
    // The scheme must be in lower case; no segue at all gives false.
    return segue && (segue->starts_with("http://") || segue->starts_with("https://"));
}

AbstractTableViewController::~AbstractTableViewController() {
    // The timer repeats until it is invalidated, so it has to be stopped with its controller.
    stopTimer();
}

SectionList AbstractTableViewController::infoItems() const {
    std::lock_guard guard(lock_);
    // Returns a copy, so the caller can walk the list without the lock; the items themselves are
    // shared.
    return infoItems_;
}

void AbstractTableViewController::setInfoItems(SectionList list) {
    std::lock_guard guard(lock_);
    infoItems_ = std::move(list);
}

std::shared_ptr<Timer> AbstractTableViewController::liveTimer() const {
    std::lock_guard guard(lock_);
    return liveTimer_;
}

int AbstractTableViewController::numberOfSections() {
    std::lock_guard guard(lock_);
    // Six entries make three sections; a header still without its items is not counted.
    return static_cast<int>(infoItems_.size() / 2);
}

int AbstractTableViewController::numberOfRowsInSection(int section) {
    std::lock_guard guard(lock_);
    const std::size_t index = 2 * static_cast<std::size_t>(section) + 1;
    // Section 1 has its items at index 3. A negative section wraps around in the cast, so it is
    // ruled out before the list is read.
    if (section < 0 || index >= infoItems_.size()) return 0;
    const auto* items = std::get_if<1>(&infoItems_[index]);
    return items ? static_cast<int>(items->size()) : 0;
}

std::optional<std::string> AbstractTableViewController::titleForHeaderInSection(int section) {
    std::lock_guard guard(lock_);
    const std::size_t index = 2 * static_cast<std::size_t>(section);
    if (section < 0 || index >= infoItems_.size()) return std::nullopt;
    // The variant holds a header as alternative 0 and a section's items as alternative 1; an entry
    // of the other kind yields no title.
    const auto* header = std::get_if<0>(&infoItems_[index]);
    return header ? std::optional(*header) : std::nullopt;
}

// Gives null for a path outside the list, which can happen once a shorter list has replaced the
// one the path came from. The shared pointer keeps the item alive after the lock is released.
std::shared_ptr<InfoItem> AbstractTableViewController::itemAtIndexPath(IndexPath path) const {
    std::lock_guard guard(lock_);
    const std::size_t index = 2 * static_cast<std::size_t>(path.section) + 1;
    if (path.section < 0 || path.row < 0 || index >= infoItems_.size()) return nullptr;
    const auto* items = std::get_if<1>(&infoItems_[index]);
    if (!items || static_cast<std::size_t>(path.row) >= items->size()) return nullptr;
    return (*items)[static_cast<std::size_t>(path.row)];
}

std::shared_ptr<TableViewCell> AbstractTableViewController::cellForRowAtIndexPath(IndexPath path) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier("InfoCell", path);
    // A reused cell still carries another row's content, so it is emptied first; a path without an
    // item then leaves a blank row.
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    cell->detailTextLabel()->setText(std::nullopt);
    cell->textLabel()->setText(std::nullopt);
    cell->setAccessoryView(nullptr);

    const auto item = itemAtIndexPath(path);
    if (!item) return cell;
    if (const auto graphic = item->graphic()) {
        cell->textLabel()->setText(std::nullopt);
        cell->detailTextLabel()->setText(std::nullopt);
        cell->setAccessoryView(itemGraphicView(*graphic));
    } else {
        // While the application defers slow rows, a slow item shows the placeholder and its
        // details are not requested.
        const bool defer =
            Application::sharedApplication().deferringSlowRows() && item->valueIsSlow();
        const Text details = defer ? Text("…") : item->details();
        auto& value = *cell->detailTextLabel();
        value.setText(details);
        value.setLineBreakMode(0);
        // In a cell 320 wide, 81 UTF-16 units get three lines at a font size of about 10.7; 80
        // units keep two lines at size 16.
        const bool crowded = cell->frame().width < 380 && details && utf16Length(*details) > 80;
        const int lines = crowded ? 3 : 2;
        value.setNumberOfLines(lines);
        value.setFontSize(32.0 / lines);

        auto& title = *cell->textLabel();
        title.setText(item->title());
        title.setLineBreakMode(0);
        title.setNumberOfLines(2);

        cell->setAccessoryView(nullptr);
        if (const auto color = item->color()) {
            auto disc = std::make_shared<ColorDot>(*color);
            disc->setAlpha(0.5);
            cell->setAccessoryView(std::move(disc));
        }
    }
    const Text segue = item->segue();
    // A segue name that is neither a web address nor among this screen's templates does not earn
    // the indicator by itself.
    if (isWebAddress(segue) || (segue && canPerformSegueWithIdentifier(*segue)) ||
        opensHistory(*item)) {
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    if (item->dynamic()) {
        // Both must be set before startTimer, which does nothing until a dynamic row has been
        // drawn. A screen without such rows therefore runs no timer.
        dynamic_ = true;
        liveRows_->insert(path);
        startTimer();
    }
    return cell;
}

double AbstractTableViewController::heightForRowAtIndexPath(IndexPath path) {
    const auto item = itemAtIndexPath(path);
    return item ? item->height() : UITableViewAutomaticDimension;
}

void AbstractTableViewController::didSelectRowAtIndexPath(IndexPath path) {
    if (const auto item = itemAtIndexPath(path)) {
        const Text segue = item->segue();
        if (isWebAddress(segue)) Application::sharedApplication().openURL(*segue);
        if (segue && canPerformSegueWithIdentifier(*segue))
            performSegueWithIdentifier(*segue, this);
        // History is only for items without a segue of their own. The address of a local pointer
        // serves as the sender, so prepareForSegue has to copy the pointer while this call is
        // still running.
        if (!segue && opensHistory(*item)) {
            auto shown = item;
            performSegueWithIdentifier(kHistorySegue, &shown);
        }
    }
    tableView()->deselectRowAtIndexPath(path, true);
}

bool AbstractTableViewController::opensHistory(InfoItem& item) const {
    return item.keepsHistory() && canPerformSegueWithIdentifier(kHistorySegue);
}

void AbstractTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    // The identifier is tested before the cast because other segues pass the controller itself as
    // the sender.
    if (segue.identifier != kHistorySegue || !sender) return;
    if (auto* history = dynamic_cast<HistoryTableViewController*>(segue.destination.get()))
        history->setItem(*static_cast<std::shared_ptr<InfoItem>*>(sender));
}

bool AbstractTableViewController::canPerformSegueWithIdentifier(
    const std::string& identifier) const {
    for (const auto& segue : storyboardSegueTemplates()) {
        if (segue.identifier == identifier) return true;
    }
    return false;
}

void AbstractTableViewController::startTimer() {
    // Repeated calls are harmless in number: a running timer is kept, so each dynamic cell and
    // each appearance may call this.
    if (!dynamic_) return;
    std::lock_guard guard(lock_);
    if (liveTimer_) return;
    NSLog("start update Timer");
    std::weak_ptr<TableView> table = tableView();
    // The callback holds the table weakly and shares the set of paths, so it uses neither the
    // controller nor a table that is gone. The paths are copied before the reload because drawing
    // a dynamic cell inserts into the same set.
    liveTimer_ = Timer::scheduledTimerWithTimeInterval(
        1.0,
        [table, live = liveRows_] {
            if (auto t = table.lock())
                t->reloadRowsAtIndexPaths(std::vector<IndexPath>(live->begin(), live->end()));
        },
        true);
    // A verdict found in the background shows as soon as it comes, not up to a refresh later.
    if (listening_) return;
    // Stopping the timer leaves this flag set, so a restart does not register a second listener.
    // The listener's result tells whether the table still exists.
    listening_ = true;
    ShownVerdicts::instance().whenPublished([table, live = liveRows_] {
        const auto t = table.lock();
        if (t) t->reloadRowsAtIndexPaths(std::vector<IndexPath>(live->begin(), live->end()));
        return t != nullptr;
    });
}

void AbstractTableViewController::stopTimer() {
    std::lock_guard guard(lock_);
    if (liveTimer_) liveTimer_->invalidate();
    // Dropping the pointer lets startTimer create a new timer. A second stop, as when the
    // destructor follows a disappearance, finds nothing to do.
    liveTimer_.reset();
}

void AbstractTableViewController::viewWillAppear(bool) {
    // Restarts the refresh when the screen returns; before any dynamic row was drawn it has no
    // effect, and cellForRowAtIndexPath starts the timer instead.
    startTimer();
}

void AbstractTableViewController::viewWillDisappear(bool) {
    stopTimer();
}

void AbstractTableViewController::buildSections(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
    SectionList list;
    for (const auto& [header, identifiers] : sections) {
        std::vector<std::shared_ptr<InfoItem>> items;
        for (const auto& identifier : identifiers) {
            // An identifier that yields no item is skipped. Its header is still added below, with
            // an empty item list if need be, so that the pairs stay aligned.
            if (auto item = InfoItemManager::getInfoItem(identifier))
                items.push_back(std::move(item));
        }
        list.emplace_back(header);
        list.emplace_back(std::move(items));
    }
    // The finished list goes in under the lock in one step, so a reader sees the old sections or
    // the new ones, not a mixture.
    setInfoItems(std::move(list));
}

}  // namespace tarnwick
