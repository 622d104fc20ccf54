// The sockets each process of the live host holds, and what each process calls itself and who
// traces it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/interpreter_arguments.hpp"
#include "platform/linux/served_mounts.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The start of a command line that is read: its first word is a path, at most 4 KiB.
constexpr std::size_t kCmdlineLimit = 64u << 10;

}  // namespace

std::vector<std::uint64_t> LinuxDevice::socketsOfProcess(std::int32_t pid) {
    if (host_.evaluating() && everyProcessRead_ && !everySocketRead_) readEverySocket();
    return remembered(pid, &ProcessAnswers::sockets, [&] { return readSockets(pid); });
}

void LinuxDevice::readEverySocket() {
    everySocketRead_ = true;
    std::vector<std::int32_t> pids;
    pids.reserve(answers_.size());
    for (const auto& [pid, known] : answers_) {
        if (!known.sockets) pids.push_back(pid);
    }
    std::vector<std::vector<std::uint64_t>> read(pids.size());
    constexpr std::size_t kProcessesPerRange = 16;
    forRangesInParallel(pids.size(), kProcessesPerRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            read[i] = readSockets(pids[i]);
    });
    for (std::size_t i = 0; i < pids.size(); ++i)
        answers_[pids[i]].sockets = std::move(read[i]);
}

std::vector<std::uint64_t> LinuxDevice::readSockets(std::int32_t pid) const {
    std::vector<std::uint64_t> inodes;
    const fs::path folder = host_.roots().proc / std::to_string(pid) / "fd";
    direct::FolderEntries dir(
        direct::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!dir.isOpen()) return inodes;
    std::array<char, 64> target{};
    while (const dirent* entry = dir.next()) {
        const ssize_t n = direct::readlinkat(dir.fd(), entry->d_name, target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) continue;
        if (const auto inode =
                linux_text::socketInode({target.data(), static_cast<std::size_t>(n)}))
            inodes.push_back(*inode);
    }
    return inodes;
}

int LinuxDevice::openExecutable(std::int32_t pid) const {
    return openRunningFile(host_.roots().proc / std::to_string(pid) / "exe");
}

int LinuxDevice::openRunningFile(const fs::path& file) const {
    // Through /proc/PID/exe or map_files the link names the file's place on the host.
    const std::string place = kernelLinkTarget(file).value_or(file.string());
    if (!linux_text::servedMountOf(host_.servedMounts(), place).empty()) return -1;
    const int fd = direct::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct ::stat s {};
    if (direct::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || !hostFolderRefusal(fd).empty()) {
        direct::close(fd);
        return -1;
    }
    return fd;
}

std::optional<ProcessTraces> LinuxDevice::readProcessTraces(
    std::int32_t pid, const std::optional<linux_text::ProcessStatus>& status, bool kernelThread,
    const std::optional<std::string>& program) const {
    if (!status) return std::nullopt;
    ProcessTraces traces{status->name, "", status->user, status->tracerPid, ""};
    // A kernel thread has no command line: only the others' are read.
    if (kernelThread) return traces;
    // Only its start is wanted, the first word and an interpreter's first arguments: the start of
    // a command line of any length (a 2 MiB one read whole would be refused, and its disguise
    // with it).
    const auto cmdline = procHead(std::to_string(pid) + "/cmdline", kCmdlineLimit);
    if (!cmdline) return traces;
    traces.commandName = linux_text::commandName(*cmdline);
    if (!program) return traces;
    // The interpreter is known by the file it runs, not by the name it shows.
    std::string_view file = *program;
    if (file.ends_with(" (deleted)")) file.remove_suffix(10);
    traces.script = linux_text::interpreterScript(file.substr(file.rfind('/') + 1), *cmdline);
    if (!traces.script.empty() && !traces.script.starts_with('/')) {
        const auto cwd = kernelLinkTarget(host_.roots().proc / std::to_string(pid) / "cwd");
        traces.script = cwd ? (fs::path(*cwd) / traces.script).lexically_normal().string() : "";
    }
    return traces;
}

}  // namespace tarnwick
