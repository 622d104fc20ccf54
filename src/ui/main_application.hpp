#pragma once

#include "kit/application.hpp"

namespace tarnwick {

// The application's main function, after the load phase: loads the identifiers map, then hands
// over to the application loop with the "AppDelegate" delegate.
int applicationMain(const EventLoop& eventLoop);

}  // namespace tarnwick
