/*
 * Chooses the view for an item's graphic: an image in a container of fixed height when a name is
 * set, otherwise the segment bar.
 */
#include "ui/item_graphic_view.hpp"

#include "kit/bar_graph_view.hpp"
#include "kit/screen.hpp"

namespace tarnwick {
namespace {

std::shared_ptr<View> imageView(const std::string& name) {
    // The cast drops the fraction: a screen 390.5 wide gives 355.
    const double width = static_cast<int>(Screen::mainScreen().bounds().width - 35);
    auto container = std::make_shared<View>(Rect{0, 0, width, 200});
    auto image = std::make_shared<ImageView>(Image::named(name));
    const Rect bounds = container->bounds();
    // Leaves 5 above and below, so the image is 190 high.
    image->setFrame({bounds.x, bounds.y + 5, bounds.width, bounds.height - 10});
    container->setFlexibleWidth(true);
    image->setFlexibleWidth(true);
    container->addSubview(image);
    return container;
}

}  // namespace

std::shared_ptr<View> itemGraphicView(const ItemGraphic& graphic) {
    if (graphic.imageName) return imageView(*graphic.imageName);
    return barGraphView(graphic.segments, graphic.total);
}

}  // namespace tarnwick
