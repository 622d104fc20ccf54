#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/artefact.hpp"

namespace tarnwick {

// One security fact as one evaluation found it.
struct FactRow {
    std::shared_ptr<Artefact> artefact;
    int usage;
    int orderNr;
    std::string identifier;
    bool fact;          // whether the device looks sound in this respect
    std::string title;  // the passed or failed title, formed after the fact was evaluated
    std::optional<std::string> notApplicable;
    DetailLines details;
    // A failure whose every evidence line the known-good recording showed failed as well
    // (AcceptedFindings): shown as accepted, it counts for no verdict.
    bool accepted = false;
    // What the fact could not read (on a device that reads only part of what it needs, or past
    // a budget), as a details line (also the last of its details): a fact that holds with it
    // holds only for what was read, and is shown as not verified.
    std::optional<std::string> notExamined = std::nullopt;
};

// The registered facts of the current device, each evaluated at most once, all in one process
// scan: the facts of one screen, command or verdict judge the same processes. A fact is
// evaluated when first asked for, so a verdict that stops at its first decisive fact evaluates
// no more than it did. While an evaluation lives, `ArtefactManager::getFactForArtefact` answers
// from it; an evaluation made while another lives shares the other's scan and results.
class FactEvaluation {
  public:
    FactEvaluation();
    ~FactEvaluation();
    FactEvaluation(const FactEvaluation&) = delete;
    FactEvaluation& operator=(const FactEvaluation&) = delete;

    // Every fact: jailbreak facts first, each usage by order number.
    std::vector<FactRow> rows() const;
    // The facts of one usage, by order number.
    std::vector<FactRow> rowsOfUsage(int usage) const;
    // The row of that identifier (the jailbreak fact before the anomaly fact, as the registry
    // looks it up), or none for an identifier that no fact carries.
    std::optional<FactRow> row(std::string_view identifier) const;

    // The outermost evaluation's place among those the program made, from 1: a later number
    // started later.
    std::uint64_t number() const;
    // The number the next outermost evaluation would take, taken now by one made elsewhere (in
    // a child process), which is then placed among this program's by it.
    static std::uint64_t takeNumber();

    // The innermost live evaluation, or null.
    static const FactEvaluation* current();

  private:
    struct Results;
    const FactRow& evaluated(const std::shared_ptr<Artefact>& artefact, int usage,
                             const std::string& identifier) const;

    std::shared_ptr<Results> results_;
    const FactEvaluation* enclosing_;
};

// "jailbreak" or "anomaly".
const char* usageName(int usage);

// A row's state as text, JSON and the metrics name it: "passed", "failed", "accepted" (failed
// only as in the baseline), "not verified" (held for what could be read) or "n/a".
const char* factState(const FactRow& row);

}  // namespace tarnwick
