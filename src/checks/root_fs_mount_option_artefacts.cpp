/*
 * Tells whether the root file system is mounted read-only, by asking statfs about "/" and testing
 * one flag of the answer.
 */
#include "checks/root_fs_mount_option_artefacts.hpp"

#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("RootFSMountOptionArtefacts", &RootFSMountOptionArtefacts::load);
}  // namespace

RootFSMountOptionArtefacts::RootFSMountOptionArtefacts()
    : FixedArtefact({"vexmoor.artefact.rootfs.ro", "RootFS mounted read-only",
                     "RootFS mounted read-write", 701}) {}

void RootFSMountOptionArtefacts::load() {
    addArtefactToRegistry(std::make_shared<RootFSMountOptionArtefacts>(), kJailbreakUsage);
}

bool RootFSMountOptionArtefacts::getFact() {
    if (notApplicable()) return true;
    // A file system whose flags cannot be read shows nothing against the device.
    darwin::statfs_record root{};
    if (darwin::statfs("/", &root) != 0) return true;
    // f_flags packs many mount options into one word; the mask keeps the read-only bit, so no
    // other option affects the result.
    return (root.f_flags & darwin::MNT_RDONLY) != 0;
}

}  // namespace tarnwick
