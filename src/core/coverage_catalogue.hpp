#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// One attack technique of the platform and what judges it.
struct CoveredTechnique {
    std::string id;     // ATT&CK's id, "T1053.003"
    std::string name;   // ATT&CK's name
    std::string state;  // "covered", "partly" or "out of reach"
    // Fact identifiers; one ending in `*` stands for every fact whose identifier begins so.
    std::vector<std::string> facts;
    std::string evidence;
    std::string leftOut;
};

// The current profile's coverage catalogue (its `coverageCatalogue` resource), read the first
// time a command asks for it: the inspector's start never waits for it.
class CoverageCatalogue {
  public:
    // The catalogue, or none when the profile has none; a shipped catalogue that is missing or
    // broken is an error (`std::runtime_error`), since every fact would then name nothing.
    static const CoverageCatalogue* current();

    explicit CoverageCatalogue(std::vector<CoveredTechnique> techniques);

    const std::vector<CoveredTechnique>& techniques() const { return techniques_; }
    // The ids of the techniques whose rows name this fact, in the catalogue's order.
    std::vector<std::string> techniquesOf(std::string_view factIdentifier) const;

  private:
    std::vector<CoveredTechnique> techniques_;
    // Exact identifiers, and the entries ending in `*` by their prefix, to row numbers.
    std::map<std::string, std::vector<std::size_t>, std::less<>> exact_;
    std::vector<std::pair<std::string, std::size_t>> prefixes_;
};

}  // namespace tarnwick
