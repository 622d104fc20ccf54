/*
 * Probes whether the kernel still enforces code signing and keeps the outcome in one process-wide
 * flag. The probe runs once while loading and again at each applicable evaluation. It asks for the
 * kernel's integrity switches first and submits signatures only where such records do not apply.
 * Its lines decide the verdict, while the flag decides the title of a failure.
 */
#include "checks/cs_via_fcntl_check_artefact.hpp"

#include <cerrno>

#include "checks/kernel_integrity_rule.hpp"
#include "checks/not_examined.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/process_wide.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("CSviaFcntlCheckArtefact", &CSviaFcntlCheckArtefact::load);

// Kept through processWide, so the static probe and each instance read the same flag.
struct TamperingFlag {
    bool set = false;
};

}  // namespace

CSviaFcntlCheckArtefact::CSviaFcntlCheckArtefact()
    : FixedArtefact({"vexmoor.artefact.csviafcntl", "CodeSigning validation seems to be okay",
                     "CodeSigning validation check (unexpected error)", 601}) {}

bool CSviaFcntlCheckArtefact::tampered() {
    return processWide<TamperingFlag>().set;
}

void CSviaFcntlCheckArtefact::setTampered(bool tampered) {
    processWide<TamperingFlag>().set = tampered;
}

void CSviaFcntlCheckArtefact::load() {
    // The probe can only set the flag, so it has to be cleared before the probe and read after it.
    setTampered(false);
    getFact_cls();
    if (tampered())
        addArtefactToRegistry(std::make_shared<CSviaFcntlCheckArtefact>(), kJailbreakUsage);
    addArtefactToRegistry(std::make_shared<CSviaFcntlCheckArtefact>(), kAnomalyUsage);
}

std::vector<std::string> CSviaFcntlCheckArtefact::getFact_cls() {
    // A kernel that validates no program signatures guards its code by refusing unsigned or
    // forced modules: each weakness found there is tampering.
    const auto integrity = currentDevice().kernelIntegrity();
    if (integrity) {
        auto lines = kernelIntegrityLines(*integrity);
        if (!lines.empty()) setTampered(true);
        return lines;
    }
    std::vector<std::string> lines;
    // A host that keeps such records but gave none is not examined; a phone answers by its
    // signatures instead.
    if (integrity.why().applies) {
        // No answer fails the fact through its line but proves no tampering, so the flag stays as
        // it was.
        addUnanswered(lines, "the kernel's integrity", integrity.why());
        return lines;
    }
    // A refused genuine signature adds a line without setting the flag: alone, it fails the fact
    // under the "unexpected error" title.
    if (darwin::addOwnFileSignatures(false) != 0) {
        lines.push_back(errno == EPERM ? "The kernel refused the application's genuine signature"
                                       : "Could not submit the application's genuine signature");
    }
    // Here success is the bad outcome. EPERM is the expected refusal and adds no line; another
    // errno means the altered copy was never put to the test.
    if (darwin::addOwnFileSignatures(true) == 0) {
        lines.push_back("The kernel accepted an altered signature");
        setTampered(true);
    } else if (errno != EPERM) {
        lines.push_back("Could not submit an altered signature");
    }
    return lines;
}

Text CSviaFcntlCheckArtefact::titleFactFailed() {
    return tampered() ? "CodeSigning was tampered with"
                      : "CodeSigning validation check (unexpected error)";
}

bool CSviaFcntlCheckArtefact::getFact() {
    if (notApplicable()) return true;
    return verdictFromLines(getFact_cls());
}

}  // namespace tarnwick
