#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/artefact.hpp"

namespace tarnwick {

// The kernel's boot arguments as one text; none when the kernel does not say.
std::optional<std::string> bootArguments();
// The words of the boot arguments, split at blanks.
std::vector<std::string> bootArgumentWords(const std::string& text);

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
