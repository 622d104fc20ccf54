#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/fact_evaluation.hpp"

namespace tarnwick {

// The failures of a known-good recording (a baseline), process-wide: a fact that fails now is
// accepted when it failed there too and every evidence line it shows now was among the lines it
// showed there. One new line, and the failure counts again. An accepted failure is shown as such
// and counts for no verdict; a fact that holds, or does not apply, is never accepted.
class AcceptedFindings {
  public:
    static AcceptedFindings& instance();

    // The failed rows of the recording's evaluation are accepted from now on.
    void acceptFailuresOf(const std::vector<FactRow>& recorded);
    bool accepts(const FactRow& row) const;

  private:
    // The evidence lines of each failed fact, by usage and identifier.
    std::map<std::pair<int, std::string>, std::set<std::string>> failed_;
};

}  // namespace tarnwick
