#include "kit/table_view.hpp"

#include <stdexcept>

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

void TableView::registerPrototype(const std::string& identifier, CellFactory factory) {
    prototypes_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, IndexPath indexPath) {
    auto& cell = reusable_[{indexPath.section, indexPath.row}];
    if (cell && cell->reuseIdentifier() == identifier) {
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
    if (onReload_) onReload_();
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool) {
    if (selected_ == indexPath) selected_.reset();
}

}  // namespace tarnwick
