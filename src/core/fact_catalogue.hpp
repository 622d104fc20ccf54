#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// One security fact, or a family of them (an identifier ending in "." stands for every fact whose
// identifier begins so), as the FactCatalogue resource lists it.
struct CataloguedFact {
    std::string identifier;
    std::vector<std::string> usages;  // usage names: "jailbreak", "anomaly"
    int order = 0;
    std::optional<int> lastOrder;       // a family's highest order number
    std::vector<std::string> profiles;  // none: every profile
    // On the Linux host; none read: the fact does not apply there.
    std::string reads;
    std::string leavesOut;
};

// Every catalogued fact, in the catalogue's order, read the first time it is asked for. A missing
// or broken resource is an error (`std::runtime_error`): it ships with the program.
const std::vector<CataloguedFact>& factCatalogue();

}  // namespace tarnwick
