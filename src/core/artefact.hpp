#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/info_item.hpp"

namespace tarnwick {

using DetailLines = std::optional<std::vector<std::string>>;
// The names of the profiles a fact belongs to; none named: every profile.
using ProfileNames = std::vector<std::string_view>;

// The operations every security fact answers. A fact is true when the device looks sound.
class ArtefactProtocol {
  public:
    virtual ~ArtefactProtocol() = default;
    virtual Text uuid() = 0;
    virtual Text titleFactFailed() = 0;
    virtual Text titleFactPassed() = 0;
    virtual std::string description() const = 0;
    virtual int orderNr() = 0;
    virtual DetailLines details() = 0;
    virtual bool getFact() = 0;
};

inline constexpr int kJailbreakUsage = 1;
inline constexpr int kAnomalyUsage = 0;

class Artefact : public ArtefactProtocol {
  public:
    std::string description() const override;
    int orderNr() override { return 23; }
    DetailLines details() override;
    void setDetails(DetailLines details);

    // The profiles this fact belongs to. A fact is registered only on a device of one of them,
    // so elsewhere it has no row, takes no part in a verdict and logs nothing.
    virtual ProfileNames profiles() const { return {}; }

    // What the fact could not read in its last evaluation, which leaves its pass unproven ("Not
    // verified: 12 packaged files ..."), or nothing. An evaluation clears it before it asks.
    std::optional<std::string> notExamined();
    void setNotExamined(std::optional<std::string> reason);

    // The reason the platform has no counterpart to this fact, or none when it applies.
    std::optional<std::string> notApplicableReason();

    // Logs "Adding Artefact: %@ for %d" and registers the fact under the usage, when the fact
    // belongs to the current profile.
    static void addArtefactToRegistry(const std::shared_ptr<Artefact>& artefact, int usage);
    static void addArtefactToRegistry(const std::shared_ptr<Artefact>& artefact);

  protected:
    // Whether the platform has no counterpart to this fact; it then holds, and its details say
    // why.
    bool notApplicable();

  private:
    std::mutex detailsLock_;
    DetailLines details_;
    std::optional<std::string> notExamined_;
};

}  // namespace tarnwick
