#include "checks/data_fs_mount_option_artefacts.hpp"

#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("DataFSMountOptionArtefacts", &DataFSMountOptionArtefacts::load);
}  // namespace

DataFSMountOptionArtefacts::DataFSMountOptionArtefacts()
    : FixedArtefact({"vexmoor.artefact.datafs.nosuid.nodev", "DataFS is NoSUID and NoDev mounted",
                     "DataFS not NoSUID nor NoDev mounted", 700}) {}

void DataFSMountOptionArtefacts::load() {
    addArtefactToRegistry(std::make_shared<DataFSMountOptionArtefacts>(), kJailbreakUsage);
}

bool DataFSMountOptionArtefacts::getFact() {
    if (notApplicable()) return true;
    // The data partition is the file system that holds the user's documents; flags that cannot
    // be read show nothing against the device.
    darwin::statfs_record data{};
    if (darwin::statfs(darwin::documentsDirectory().c_str(), &data) != 0) return true;
    return (data.f_flags & darwin::MNT_NOSUID) && (data.f_flags & darwin::MNT_NODEV);
}

}  // namespace tarnwick
