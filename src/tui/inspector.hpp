#pragma once

#include "kit/application.hpp"

namespace tarnwick {

// The interactive terminal inspector: the event loop that shows the application's screens.
// Answers the exit status.
int runInspector(Application& app);

}  // namespace tarnwick
