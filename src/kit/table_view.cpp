/*
 * Builds and lays out table cells, and keeps a table's cell cache and reload bookkeeping. The
 * table holds one cell per index path and builds it through the prototype factory registered for
 * its identifier. Reload calls record what changed in pending_ and then call onReload_;
 * takePendingReload hands the record over and clears it.
 */
#include "kit/table_view.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tarnwick {

TableViewCell::TableViewCell(std::string reuseIdentifier, double width)
    : View({0, 0, width, 44}),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect{0, 0, width, 44})),
      textLabel_(std::make_shared<Label>()),
      detailTextLabel_(std::make_shared<Label>()) {
    addSubview(contentView_);
    contentView_->addSubview(textLabel_);
    contentView_->addSubview(detailTextLabel_);
}

namespace {

// A function-local static is created on first use, so classes can be registered during the static
// initialisation of other source files.
std::map<std::string, TableViewCell::Factory>& cellClasses() {
    static std::map<std::string, TableViewCell::Factory> classes;
    return classes;
}

constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 33;

}  // namespace

void TableViewCell::registerClass(const std::string& className, Factory factory) {
    cellClasses()[className] = std::move(factory);
}

// A name with no registered factory gets a plain TableViewCell instead of an error.
std::shared_ptr<TableViewCell> TableViewCell::make(const std::string& className,
                                                   std::string reuseIdentifier, double width) {
    const auto it = cellClasses().find(className);
    if (it == cellClasses().end()) {
        return std::make_shared<TableViewCell>(std::move(reuseIdentifier), width);
    }
    return it->second(std::move(reuseIdentifier), width);
}

// With an accessory, a 390-point cell has 357 points of content and 327 of room between the
// margins. A value 50 points wide then starts at 357 - 15 - 50 = 292.
void TableViewCell::layoutSubviews() {
    const Rect cell = bounds();
    const double content =
        cell.width - (accessoryType_ == UITableViewCellAccessoryNone ? 0 : kAccessoryWidth);
    contentView_->setFrame({0, 0, content, cell.height});
    const double room = std::max(0.0, content - 2 * kMargin);
    // Measured on a copy, so the label keeps its own line count. The huge width gives the title's
    // natural size, which is then cut to the room.
    Label one = *textLabel_;
    one.setNumberOfLines(1);
    const Rect title = one.textRectForBounds(1e9);
    textLabel_->setFrame(
        {kMargin, (cell.height - title.height) / 2, std::min(title.width, room), title.height});
    const Rect value = detailTextLabel_->textRectForBounds(room);
    detailTextLabel_->setFrame({content - kMargin - value.width, (cell.height - value.height) / 2,
                                value.width, value.height});
}

void TableView::registerPrototype(const std::string& identifier, CellFactory factory) {
    prototypes_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, IndexPath indexPath) {
    // This is a reference to the cache slot, created empty for a new path. Assigning to it below
    // replaces a cell kept there under another identifier.
    auto& cell = reusable_[{indexPath.section, indexPath.row}];
    if (cell && cell->reuseIdentifier() == identifier) {
        // The table may have changed width since the cell was built; the cell's height is kept.
        cell->setFrame({0, 0, frame().width, cell->frame().height});
        return cell;
    }
    const auto prototype = prototypes_.find(identifier);
    // As on the platform, asking for a prototype the storyboard lacks is a programming error.
    if (prototype == prototypes_.end()) {
        throw std::logic_error("no cell prototype named " + identifier);
    }
    cell = prototype->second(frame().width);
    return cell;
}

void TableView::reloadData() {
    ++reloadCount_;
    pending_ = PendingReload{};
    if (onReload_) onReload_();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths) {
    ++reloadCount_;
    // Once a full reload is pending, single rows add nothing to it.
    if (!pending_.everything) pending_.rows.insert(paths.begin(), paths.end());
    if (onReload_) onReload_();
}

TableView::PendingReload TableView::takePendingReload() {
    return std::exchange(pending_, PendingReload{false, {}});
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool) {
    // Deselecting a row other than the selected one leaves the selection alone.
    if (selected_ == indexPath) selected_.reset();
}

}  // namespace tarnwick
