#pragma once

#include <memory>

#include "core/item_graphic.hpp"
#include "kit/view.hpp"

namespace tarnwick {

// The view that draws an item's graphic on a row as wide as the main screen allows.
std::shared_ptr<View> itemGraphicView(const ItemGraphic& graphic);

}  // namespace tarnwick
