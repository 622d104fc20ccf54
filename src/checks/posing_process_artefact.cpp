#include "checks/posing_process_artefact.hpp"

#include <string_view>

#include "checks/own_process.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"
#include "process/provenance_text.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("PosingProcessArtefact", &PosingProcessArtefact::load);

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string_view withoutDeletedSuffix(std::string_view executable) {
    if (executable.ends_with(kDeletedSuffix)) executable.remove_suffix(kDeletedSuffix.size());
    return executable;
}

// Whether what the process runs explains the name: the named file itself (replaced on disk
// while it ran), a program whose own file name the bare name begins (a program of that name
// elsewhere, started through a link such as python3 for python3.11, or cut by the kernel to 15
// characters), a file of the same package (a package that starts its program under another of
// its names), or a packaged interpreter running the named script.
bool explained(const NamedProgram& named, std::string_view executable,
               const std::optional<Provenance>& provenance) {
    executable = withoutDeletedSuffix(executable);
    if (named.runsIt || executable == named.path) return true;
    const std::string_view file = executable.substr(executable.rfind('/') + 1);
    if (named.name.find('/') == std::string::npos && file.starts_with(named.name)) return true;
    if (!provenance) return false;
    if (!provenance->package.empty() && provenance->package == named.package) return true;
    return named.script && provenance->origin == Provenance::Origin::Package;
}

}  // namespace

PosingProcessArtefact::PosingProcessArtefact()
    : FixedArtefact({"vexmoor.artefact.posingprocess", "No process poses as a packaged program",
                     "Found process posing as a packaged program", 621, kLinuxProfile}) {}

void PosingProcessArtefact::load() {
    addArtefactToRegistry(std::make_shared<PosingProcessArtefact>(), kAnomalyUsage);
}

bool PosingProcessArtefact::getFact() {
    if (notApplicable()) return true;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        if (isOwnProcess(pid)) continue;
        const auto named = currentDevice().namedPrograms(pid);
        if (named.empty()) continue;
        const auto executable = executablePathOfPid(pid);
        const auto provenance = currentDevice().provenance(pid);
        // A container's names are those of its own files.
        if (!executable || (provenance && provenance->origin == Provenance::Origin::OtherRoot))
            continue;
        for (const auto& n : named) {
            if (n.absent) {
                // Its own program removed from disk while it runs is no lie.
                if (withoutDeletedSuffix(*executable) == n.path) continue;
                lines.push_back(format(
                    "Posing as %s: pid %d is named %s, a program this host does not have, but "
                    "runs %s (%s)",
                    n.path, pid, n.name, *executable,
                    provenance ? signedByText(*provenance) : "provenance unknown"));
                continue;
            }
            if (explained(n, *executable, provenance)) continue;
            lines.push_back(format("Posing as %s: pid %d is named %s (package %s) but runs %s (%s)",
                                   n.path, pid, n.name, n.package, *executable,
                                   provenance ? signedByText(*provenance) : "provenance unknown"));
        }
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
