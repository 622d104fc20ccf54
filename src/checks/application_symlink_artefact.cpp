/*
 * Registers a jailbreak check through a load hook; when evaluated, it reads the status of the
 * profile's applications folder and fails only if that is a symbolic link.
 */
#include "checks/application_symlink_artefact.hpp"

#include "core/profile.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("ApplicationSymlinkArtefact", &ApplicationSymlinkArtefact::load);
}  // namespace

ApplicationSymlinkArtefact::ApplicationSymlinkArtefact()
    : FixedArtefact({"vexmoor.artefact.symlinksApplication", "/Application is no Symlink",
                     "/Application is a Symlink", 600}) {}

void ApplicationSymlinkArtefact::load() {
    addArtefactToRegistry(std::make_shared<ApplicationSymlinkArtefact>(), kJailbreakUsage);
}

bool ApplicationSymlinkArtefact::getFact() {
    if (notApplicable()) return true;
    // Jailbreaks that move the applications folder to the data partition leave a link behind.
    darwin::stat_record status{};
    // lstat describes the link itself, where stat would describe its target. If the call fails, as
    // for a missing folder, the fact holds.
    return !(darwin::lstat(currentProfile().applicationsFolder.c_str(), &status) == 0 &&
             status.st_type == FileType::SymbolicLink);
}

}  // namespace tarnwick
