/*
 * Vets the default recording's file, and swaps a recording in as the current device to collect its
 * fact rows.
 */
#include "cli/accepted_baseline.hpp"

#include <sys/stat.h>

#include "cli/diff_command.hpp"
#include "core/accepted_findings.hpp"
#include "core/fact_evaluation.hpp"

namespace tarnwick {

std::optional<std::string> trustedDefaultBaseline() {
    struct ::stat s {};
    // lstat examines a symbolic link itself, so one is turned down even when it leads to a
    // root-owned regular file.
    if (::lstat(kDefaultBaseline, &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
    if (s.st_uid != 0 || (s.st_mode & (S_IWGRP | S_IWOTH))) return std::nullopt;
    return kDefaultBaseline;
}

void acceptFailuresOf(const std::string& path, std::shared_ptr<Device> device) {
    setCurrentDevice(openBaseline(path));
    std::vector<FactRow> recorded;
    {
        const FactEvaluation evaluation;
        recorded = evaluation.rows();
    }
    setCurrentDevice(std::move(device));
    AcceptedFindings::instance().acceptFailuresOf(recorded);
}

}  // namespace tarnwick
