#pragma once

#include <optional>
#include <string>

#include "core/artefact.hpp"

namespace tarnwick {

// Holds when the named boot argument is absent from the kernel's boot arguments; the instance
// without a name holds when there are none at all.
class BootArgArtefact : public Artefact {
  public:
    explicit BootArgArtefact(std::optional<std::string> bootArg);
    static void load();

    Text uuid() override;
    Text titleFactPassed() override;
    Text titleFactFailed() override;
    int orderNr() override { return 400; }
    bool getFact() override;

    const std::optional<std::string>& bootArg() const { return bootArg_; }

  private:
    std::optional<std::string> bootArg_;
};

}  // namespace tarnwick
