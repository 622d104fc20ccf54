/*
 * Hands out the one Screen that processWide holds for its callers.
 */
#include "kit/screen.hpp"

#include "foundation/process_wide.hpp"

namespace tarnwick {

Screen& Screen::mainScreen() {
    return processWide<Screen>();
}

}  // namespace tarnwick
