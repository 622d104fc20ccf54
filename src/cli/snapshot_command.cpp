#include "cli/snapshot_command.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "core/artefact_manager.hpp"
#include "core/file_exists_artefact.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "info/sysctl_info_item.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The temporary file being written, removed by a signal that ends the recording.
char gTemporary[4096] = {};

void removeTemporaryAndLeave(int signal) {
    if (gTemporary[0]) ::unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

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

// Writes the whole text to a new file beside the target and renames it into place.
std::string writeAtomically(const fs::path& target, const std::string& text, bool force) {
    std::error_code error;
    if (!force && fs::exists(fs::symlink_status(target, error))) {
        return target.string() + " exists; give --force to replace it";
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof gTemporary) return "the file name is too long";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return "cannot write in " + folder.string() + ": " + std::strerror(errno);
    std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, removeTemporaryAndLeave);
    // mkstemp makes the file private; a recording is as readable as any file the user writes.
    ::fchmod(fd, 0644);
    const auto failure = [&](const char* what) {
        return std::string(what) + " " + target.string() + ": " + std::strerror(errno);
    };
    std::string problem;
    for (std::size_t done = 0; done < text.size() && problem.empty();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            problem = failure("cannot write");
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (problem.empty() && ::fsync(fd) != 0) problem = failure("cannot write");
    if (::close(fd) != 0 && problem.empty()) problem = failure("cannot write");
    if (problem.empty() && ::rename(pattern.c_str(), target.c_str()) != 0) {
        problem = failure("cannot create");
    }
    if (!problem.empty()) ::unlink(pattern.c_str());
    gTemporary[0] = '\0';
    return problem;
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
    if (const std::string problem = writeAtomically(output, text, options.force);
        !problem.empty()) {
        err << "tarnwick: " << problem << "\n";
        return 1;
    }
    err << "tarnwick: recorded " << output << "\n";
    return 0;
}

}  // namespace tarnwick
