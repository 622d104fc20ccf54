/*
 * Turns the rows of an evaluation into the report that monitoring reads. One pass splits the rows
 * into file facts, indexed by rule and path, and the others. The lists of file paths are then
 * walked against that index, so that failing paths gather as missing files, stray files or files
 * of a definition, and each group becomes one folded fact. The folded facts lead the report and
 * the other facts follow in row order. Techniques are attached when there is a current catalogue.
 */
#include "core/reported_facts.hpp"

#include <map>
#include <memory>

#include "core/coverage_catalogue.hpp"
#include "core/file_exists_artefact.hpp"

namespace tarnwick {
namespace {

// A folded fact: its identifier and titles, and how an evidence line names a path.
struct Fold {
    const char* identifier;
    const char* passed;
    const char* failed;
    const char* evidence;  // "Missing: " or "Found: "
    const char* members;   // how the identifiers of the facts it folds begin
};

constexpr Fold kMustExist{"vexmoor.artefact.fileExists", "Every file the system must have exists",
                          "Found files the system must have missing",
                          "Missing: ", "vexmoor.artefact.fileExists."};
constexpr Fold kStray{"vexmoor.artefact.fileDoesNotExists", "No suspicious file found",
                      "Found suspicious files", "Found: ", "vexmoor.artefact.fileDoesNotExists."};
// Has the same members prefix as kStray, so both folded facts are given the same techniques.
constexpr Fold kDefinitions{"vexmoor.artefact.jailbreakFiles", "No file of a known jailbreak found",
                            "Found files of a known jailbreak",
                            "Found: ", "vexmoor.artefact.fileDoesNotExists."};

// The paths a folded fact finds, and whether the baseline accepted every one of them.
struct Found {
    std::vector<std::string> evidence;
    bool accepted = true;
    // One line that was not accepted makes the whole fact not accepted, whatever follows. With no
    // lines accepted stays true, so folded looks at the evidence first.
    void add(std::string line, bool lineAccepted) {
        evidence.push_back(std::move(line));
        accepted = accepted && lineAccepted;
    }
};

ReportedFact folded(const Fold& fold, const Found& found, const CoverageCatalogue* catalogue) {
    const bool holds = found.evidence.empty();
    const bool accepted = !holds && found.accepted;
    return {fold.identifier,
            kJailbreakUsage,
            holds,
            true,
            holds ? fold.passed : fold.failed,
            accepted,
            holds      ? "passed"
            : accepted ? "accepted"
                       : "failed",
            catalogue ? catalogue->techniquesOf(fold.members) : std::vector<std::string>{},
            found.evidence,
            true};
}

}  // namespace

FactReport reportFacts(const std::vector<FactRow>& rows) {
    FactReport report;
    // The attack techniques each fact judges, where the profile maps them.
    const CoverageCatalogue* catalogue = CoverageCatalogue::current();
    // Whether each file fact holds, by whether its path must exist and the path.
    std::map<std::pair<bool, std::string>, const FactRow*> files;
    std::vector<const FactRow*> others;
    for (const auto& row : rows) {
        if (const auto* file = dynamic_cast<const FileExistsArtefact*>(row.artefact.get())) {
            // Points into rows, which must outlive the map. Of two rows with the same rule and
            // path, the later one is kept.
            files[{file->exists(), file->fileName()}] = &row;
        } else {
            others.push_back(&row);
        }
    }
    // The failing row of a path, or null. A path without a row counts as not failing, so only
    // evaluated paths become evidence.
    const auto failing = [&](bool exists, const std::string& path) -> const FactRow* {
        const auto it = files.find({exists, path});
        return it != files.end() && !it->second->fact ? it->second : nullptr;
    };
    Found missing, stray;
    // A path of several definitions is one line naming them all.
    std::map<std::string, std::vector<std::string>> definitionsOfPath;
    std::map<std::string, bool> acceptedPaths;
    for (const auto& list : FileExistsArtefact::lists()) {
        DefinitionFilesFound found{list.definition, {}};
        for (const auto& path : list.paths) {
            const FactRow* row = failing(list.exists, path);
            if (!row) continue;
            // A named definition decides the group before the list's exists flag does: only lists
            // without a definition are split into missing and stray.
            if (!list.definition.empty()) {
                found.paths.push_back(path);
                definitionsOfPath[path].push_back(list.definition);
                acceptedPaths[path] = row->accepted;
            } else if (list.exists) {
                missing.add(std::string(kMustExist.evidence).append(path), row->accepted);
            } else {
                stray.add(std::string(kStray.evidence).append(path), row->accepted);
            }
        }
        // found is made anew for each list, so it can be moved away here.
        if (!found.paths.empty()) report.definitions.push_back(std::move(found));
    }
    Found definitionFiles;
    // The map yields one line per path, in path order: "/a" in definitions X and Y reads "Found:
    // /a (X, Y)".
    for (const auto& [path, definitions] : definitionsOfPath) {
        std::string line = std::string(kDefinitions.evidence).append(path).append(" (");
        for (std::size_t i = 0; i < definitions.size(); ++i)
            line.append(i > 0 ? ", " : "").append(definitions[i]);
        definitionFiles.add(line.append(")"), acceptedPaths[path]);
    }
    // Without file rows the three groups are empty because nothing was judged, and the folded
    // facts would read as passed.
    if (!files.empty()) {
        report.facts.push_back(folded(kDefinitions, definitionFiles, catalogue));
        report.facts.push_back(folded(kMustExist, missing, catalogue));
        report.facts.push_back(folded(kStray, stray, catalogue));
    }
    for (const FactRow* row : others) {
        ReportedFact fact{row->identifier,
                          row->usage,
                          row->fact,
                          !row->notApplicable,
                          row->title,
                          row->accepted,
                          factState(*row),
                          {},
                          {},
                          false};
        if (catalogue) fact.techniques = catalogue->techniquesOf(row->identifier);
        // Details of a fact that holds are left out, and a failed fact without details keeps empty
        // evidence.
        if (!row->fact && row->details) fact.evidence = *row->details;
        report.facts.push_back(std::move(fact));
    }
    return report;
}

}  // namespace tarnwick
