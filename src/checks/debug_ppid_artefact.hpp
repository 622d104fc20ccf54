#pragma once

#include <optional>
#include <string>

#include "checks/fixed_artefact.hpp"

namespace tarnwick {

// Holds when no sign of a debugger attached to the application's process is seen.
class DebugPPIDArtefact : public FixedArtefact {
  public:
    DebugPPIDArtefact();
    static void load();
    bool getFact() override;
    // Names the signs the last evaluation saw, so read it after an evaluation.
    Text titleFactFailed() override;

    const std::optional<std::string>& detectionMethod() const { return detectionMethod_; }

  private:
    void addDetectionMethod(const char* name);

    std::optional<std::string> detectionMethod_;
};

}  // namespace tarnwick
