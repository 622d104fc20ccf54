/*
 * Lists what does not belong in /dev. The device layer walks the folder and classifies each stray;
 * the code here only words them, one line per stray, and a single line is enough to fail the fact.
 */
#include "checks/device_folder_artefact.hpp"

#include "checks/not_examined.hpp"
#include "core/profile.hpp"
#include "foundation/bounded_file.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("DeviceFolderArtefact", &DeviceFolderArtefact::load);

std::string_view described(DeviceFolderStray::Kind kind) {
    switch (kind) {
        case DeviceFolderStray::Kind::File:
            return "Regular file";
        case DeviceFolderStray::Kind::Executable:
            return "Program";
        case DeviceFolderStray::Kind::HiddenFolder:
            return "Hidden folder";
        case DeviceFolderStray::Kind::NotExamined:
            break;
    }
    // Reached for NotExamined, which getFact words itself before it would call this function, so
    // its lines do not show this word.
    return "File";
}

}  // namespace

DeviceFolderArtefact::DeviceFolderArtefact()
    : FixedArtefact({"vexmoor.artefact.devicefolder", "No stray file in /dev found",
                     "Found stray file in /dev", 612, kLinuxProfile}) {}

void DeviceFolderArtefact::load() {
    addArtefactToRegistry(std::make_shared<DeviceFolderArtefact>(), kJailbreakUsage);
}

bool DeviceFolderArtefact::getFact() {
    if (notApplicable()) return true;
    const auto strays = currentDevice().deviceFolderStrays();
    // A folder that could not be walked is reported through the same verdict, not taken for an
    // empty one.
    if (!strays) return verdictFromLines(unansweredLines("/dev", strays.why()));
    std::vector<std::string> lines;
    for (const auto& stray : *strays) {
        // Files past the walk's limit could hide anything: the limit is evidence, never silence.
        if (stray.kind == DeviceFolderStray::Kind::NotExamined) {
            lines.push_back(notExaminedLine(kPastWalkLimit, stray.path));
            continue;
        }
        // A stray of kind HiddenFolder at /dev/.x gives "Hidden folder in /dev: /dev/.x". The
        // kind's word is copied into a std::string because described returns a view.
        lines.push_back(format("%s in /dev: %s", std::string(described(stray.kind)), stray.path));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
