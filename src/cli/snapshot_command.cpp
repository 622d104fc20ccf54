#include "cli/snapshot_command.hpp"

#include <unistd.h>

#include <ctime>
#include <iostream>
#include <set>
#include <thread>

#include "cli/atomic_file.hpp"
#include "core/artefact_manager.hpp"
#include "core/file_exists_artefact.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "info/sysctl_info_item.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

RecordingPlan planForCurrentDevice(const Options& options) {
    RecordingPlan plan;
    std::set<std::string> names;
    for (const auto& [name, entry] : *SysctlInfoItem::table().asDictionary())
        names.insert(name);
    for (const auto& setting : currentProfile().settings)
        names.insert(setting.name);
    for (const char* name : {"hw.model", "hw.ncpu", "hw.machine", "kern.osrelease", "kern.bootargs",
                             "machdep.cpu.brand_string", "net.inet.tcp.pcblist"}) {
        names.insert(name);
    }
    plan.sysctlNames.assign(names.begin(), names.end());
    std::set<std::string> paths{currentProfile().applicationsFolder};
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        for (const auto& [id, artefact] : *ArtefactManager::getAllArtefactsForUsage(usage)) {
            if (auto* file = dynamic_cast<FileExistsArtefact*>(artefact.get()))
                paths.insert(file->fileName());
        }
    }
    plan.paths.assign(paths.begin(), paths.end());
    plan.fileSystemPaths = {"/", currentDevice().documentsDirectory()};
    plan.profile = currentProfile().name;
    if (!currentDevice().processIds()) {
        for (const auto& process : probeProcesses())
            plan.probedPids.push_back(process.pid);
    }
    plan.samples = options.samples;
    plan.sleep = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    if (::isatty(STDERR_FILENO)) {
        plan.progress = [](const std::string& step) {
            std::cerr << "\r\033[Krecording: " << step << std::flush;
        };
    }
    return plan;
}

std::string defaultName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", localtime_r(&now, &local));
    return std::string("snapshot-") + (host[0] ? host : "host") + "-" + when + ".plist";
}

}  // namespace

int recordSnapshot(const Options& options, std::ostream& err) {
    const RecordingPlan plan = planForCurrentDevice(options);
    const std::string text = toXmlPropertyList(recordDevice(currentDevice(), plan));
    if (::isatty(STDERR_FILENO)) err << "\r\033[K" << std::flush;
    const std::string output = options.output.value_or(defaultName());
    if (output == "-") {
        std::cout << text;
        return 0;
    }
    if (const std::string problem = writeFileAtomically(output, text, options.force);
        !problem.empty()) {
        err << "tarnwick: " << problem << "\n";
        return 1;
    }
    err << "tarnwick: recorded " << output << "\n";
    return 0;
}

}  // namespace tarnwick
