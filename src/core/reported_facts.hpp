#pragma once

#include <string>
#include <vector>

#include "core/fact_evaluation.hpp"

namespace tarnwick {

// A fact as a fleet's monitoring reads it (the metrics and the finding events).
struct ReportedFact {
    std::string identifier;
    int usage;
    bool fact;
    bool applicable;
    std::string title;  // the title the fact shows now
    // Failed only as it failed in the baseline (a folded fact: every path it finds did).
    bool accepted;
    const char* state;  // as factState names it: "passed", "failed", "accepted", ...
    // ATT&CK technique ids from the profile's coverage catalogue (a folded fact: those of the
    // facts it folds), the one place both the metrics and the events take them from.
    std::vector<std::string> techniques;
    std::vector<std::string> evidence;  // of a failed fact
    // Whether each evidence line is a finding of its own: a folded fact's lines name paths.
    bool linesAreFindings;
};

// The files of one jailbreak definition (a known kit on Linux) that exist.
struct DefinitionFilesFound {
    std::string definition;
    std::vector<std::string> paths;
};

struct FactReport {
    std::vector<ReportedFact> facts;
    std::vector<DefinitionFilesFound> definitions;  // only those with a file found
};

// Every fact as it is, but the file facts: one per path would be a thousand series per host,
// so they are folded into one fact per kind of list, whose evidence names the paths. The file
// list's paths that must exist form "vexmoor.artefact.fileExists", its stray indicators
// "vexmoor.artefact.fileDoesNotExists", and the files of every jailbreak definition
// "vexmoor.artefact.jailbreakFiles", with the definitions named in the evidence.
FactReport reportFacts(const std::vector<FactRow>& rows);

}  // namespace tarnwick
