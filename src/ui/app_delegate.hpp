#pragma once

#include "kit/application.hpp"

namespace tarnwick {

// Accepts the launch and does nothing else.
class AppDelegate : public ApplicationDelegate {
  public:
    bool didFinishLaunchingWithOptions(Application&) override { return true; }
};

}  // namespace tarnwick
