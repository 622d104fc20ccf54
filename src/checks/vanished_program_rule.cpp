/*
 * Turns where a process's program came from into a report line and a counted flag, or into nothing
 * when it is neither memory-only nor deleted.
 */
#include "checks/vanished_program_rule.hpp"

#include "foundation/format.hpp"
#include "process/provenance_text.hpp"

namespace tarnwick {

std::optional<VanishedProgram> vanishedProgram(std::int32_t pid, const Provenance& p) {
    using enum Provenance::Origin;
    if (p.origin == MemoryOnly) {
        return VanishedProgram{format("pid %d runs memory-only executable %s%s", pid, p.path,
                                      p.sealed ? " (sealed against writing)" : ""),
                               !p.sealed};
    }
    if (p.origin == Deleted) {
        // With replaced set and replacedBehindPackage clear, the line ends in "(updated while it
        // ran)" and counted is false.
        const bool updated = p.replaced && !p.replacedBehindPackage;
        return VanishedProgram{format("pid %d runs deleted executable %s%s", pid, evidenceText(p),
                                      updated ? " (updated while it ran)" : ""),
                               !updated};
    }
    return std::nullopt;
}

}  // namespace tarnwick
