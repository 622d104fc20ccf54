#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fact_evaluation.hpp"

namespace tarnwick {

// The facts of one usage and its shown verdict, evaluated by a child process while the caller
// waits, as a fact screen on the live host gets them: the package database, the digests, the
// host's traces and the Linux-only resources are then built in the child's heap and its pages,
// never in the inspector's, which stays as small as its overview. The rows carry no artefact.
struct ChildFactEvaluation {
    std::vector<FactRow> rows;
    // The verdict as the overview's row shows it, none when the child gave no answer.
    std::optional<std::string> verdict;
    std::uint64_t number = 0;  // the evaluation's place among the program's (FactEvaluation)
};

// Whether the fact screens evaluate in a child: the inspector turns it on for a device whose
// answers change (BackgroundEvaluation::start), as it may run for days; a one-shot command's
// screens evaluate in its own process and keep their artefacts (`show` finds a fact by either of
// its titles).
void setFactScreensEvaluateInChild(bool inChild);
bool factScreensEvaluateInChild();

// Forks, evaluates in the child and waits for its answer; none when no child could be started.
// A child that ends without an answer gives one failing row that says how it ended.
std::optional<ChildFactEvaluation> evaluateUsageInChild(int usage);

// The rows as the child writes them to its parent, and read back; a text that is not a whole
// answer reads as none.
std::string encodedFactRows(const std::vector<FactRow>& rows, const std::string& verdict);
std::optional<ChildFactEvaluation> decodedFactRows(std::string_view text);

}  // namespace tarnwick
