/*
 * Loads the identifiers map first, because UIApplicationMain then runs the event loop.
 */
#include "ui/main_application.hpp"

#include "process/identifiers_map.hpp"

namespace tarnwick {

int applicationMain(const EventLoop& eventLoop) {
    loadIdentifiersMap();
    return UIApplicationMain(std::nullopt, "AppDelegate", eventLoop);
}

}  // namespace tarnwick
