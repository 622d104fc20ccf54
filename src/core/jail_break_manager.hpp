#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/artefact_manager.hpp"
#include "core/jail_break.hpp"
#include "foundation/value.hpp"

namespace tarnwick {

// The verdict when no jailbreak is recognised.
inline constexpr const char* kNoJailbreakFound = "No Jailbreak found";

class JailBreakManager {
  public:
    static JailBreakManager& instance();

    void registerJailBreak(const std::shared_ptr<JailBreak>& jailBreak);
    std::int32_t numberOfJailBreaks() const { return static_cast<std::int32_t>(jailBreaks.size()); }
    // True when every fact the definition names fails, every file of its "Files" exists and, where
    // it lists "AnyOf", at least one of those exists.
    bool checkForGenericJB(const Value& definition);
    // The first matching definition's title, else the first registered jailbreak that is
    // present, else "No Jailbreak found". The definitions are read anew for every verdict.
    std::string getJailBreakName();

    std::map<std::string, std::shared_ptr<JailBreak>> jailBreaks;
};

// Asks the two registries for the verdict.
class JBDetectorManager {
  public:
    JBDetectorManager();
    std::string getJailbreakName();

  private:
    JailBreakManager& jailBreakManager_;
    ArtefactManager& artefactManager_;
};

}  // namespace tarnwick
