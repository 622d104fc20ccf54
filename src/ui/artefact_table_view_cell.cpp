/*
 * Registers the cell class by name and lays out its row: the info view goes to the trailing edge,
 * and a title that would run into it is narrowed.
 */
#include "ui/artefact_table_view_cell.hpp"

namespace tarnwick {
namespace {
const TableViewCell::Registrar kRegistrar("ArtefactTableViewCell", [](std::string identifier,
                                                                      double width) {
    return std::make_shared<ArtefactTableViewCell>(std::move(identifier), width);
});
}  // namespace

void ArtefactTableViewCell::setInfoView(std::shared_ptr<View> view) {
    if (infoView_) infoView_->removeFromSuperview();
    infoView_ = std::move(view);
    if (infoView_) contentView()->addSubview(infoView_);
}

void ArtefactTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (!infoView_) return;
    const double W = contentView()->bounds().width;
    const double w = infoView_->bounds().width;
    // With a content width of 320 and an info view 20 wide, no accessory gives an inset of 30 and
    // a left edge at 280; an accessory gives 20 and 290.
    const double inset = accessoryType() == UITableViewCellAccessoryNone ? w + 10 : w;
    const Rect info = infoView_->frame();
    infoView_->setFrame({W - inset - info.width / 2, bounds().height / 2 - info.height / 2,
                         info.width, info.height});
    const double limit = (W - inset) - 10;
    Label& title = *textLabel();
    if (title.frame().maxX() < limit) return;
    Rect narrowed = title.frame();
    narrowed.width -= inset;
    title.setFrame(narrowed);
    // A height changed by fitting to the narrower width means the line layout changed, so the
    // title is then placed near the top.
    const double before = title.frame().height;
    title.sizeToFit();
    if (title.frame().height != before) {
        Rect moved = title.frame();
        moved.y = 3;
        title.setFrame(moved);
    }
}

}  // namespace tarnwick
