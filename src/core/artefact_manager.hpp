#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/artefact.hpp"

namespace tarnwick {

// The process-wide registry of security facts: one map per usage, keyed by exact identifier.
class ArtefactManager {
  public:
    using Map = std::map<std::string, std::shared_ptr<Artefact>, std::less<>>;

    static ArtefactManager& instance();
    // Any usage but 1 and 0 stores nothing.
    static void registerArtefact(const std::shared_ptr<Artefact>& artefact, int usage);
    static void registerArtefact(const std::shared_ptr<Artefact>& artefact);
    // Runs the registration the first time anyone asks the registry for a fact or a count: the
    // facts that a profile's own resources describe are not read before the first frame.
    static void registerWhenFirstAsked(std::function<void()> registration);
    // The jailbreak fact of that identifier, else the anomaly fact, else none.
    static std::shared_ptr<Artefact> getArtefact(std::string_view identifier);
    // False for an identifier that no fact carries, exactly like a failed test; true for an
    // accepted failure while an evaluation lives (AcceptedFindings).
    static bool getFactForArtefact(std::string_view identifier);
    static const Map* getAllArtefactsForUsage(int usage);
    static const Map& getAllArtefacts();

    std::int32_t numberOfArtefactsForUsage(int usage);
    std::int32_t numberOfArtefacts() { return numberOfArtefactsForUsage(kJailbreakUsage); }

    Map artefacts_jb;
    Map artefacts_info;

  private:
    Map* mapForUsage(int usage);
    // Runs the registrations waiting for the first question, once.
    ArtefactManager& complete();

    std::vector<std::function<void()>> waiting_;
};

}  // namespace tarnwick
