// What an evaluation reads of each process from its /proc folder: the status, the program's link
// and identity, the root, the command line, the environment and the memory map. With thousands
// of processes these are most of an evaluation's system calls, so once the list of processes is
// known they are read on every processor; whatever the facts ask later comes from that reading.

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/streamed_lines.hpp"
#include "platform/linux/served_mounts.hpp"

namespace tarnwick {
namespace {

// A line of a memory map: its address, flags and numbers, and a path of at most 4 KiB.
constexpr std::size_t kMapsLineLimit = 8u << 10;
// Processes per range handed to a thread: a few hundred system calls.
constexpr std::size_t kProcessesPerRange = 16;

}  // namespace

std::optional<struct ::stat> LinuxDevice::readRunningFileStatus(
    std::int32_t pid, const std::optional<std::string>& program,
    const std::vector<std::string>& served) const {
    if (program && !linux_text::servedMountOf(served, *program).empty()) return std::nullopt;
    struct ::stat s {};
    if (direct::stat((host_.roots().proc / std::to_string(pid) / "exe").c_str(), &s) != 0)
        return std::nullopt;
    return s;
}

std::optional<struct ::stat> LinuxDevice::runningFileStatus(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::runningFile, [&] {
        return readRunningFileStatus(pid, executablePath(pid), host_.servedMounts());
    });
}

std::optional<std::vector<linux_text::MappedFile>> LinuxDevice::readMappings(
    std::int32_t pid) const {
    // Read to its end, whatever its size: only the code files are kept, each once.
    linux_text::ExecutableMappings files;
    if (!eachLineOfFile(host_.roots().proc / std::to_string(pid) / "maps", kMapsLineLimit,
                        [&](std::string_view line) { files.add(line); }))
        return std::nullopt;
    return files.take();
}

std::optional<std::vector<linux_text::MappedFile>> LinuxDevice::takeMappings(std::int32_t pid) {
    if (host_.evaluating()) {
        const auto known = answers_.find(pid);
        if (known != answers_.end() && known->second.mappings) {
            auto mappings = std::move(*known->second.mappings);
            known->second.mappings.reset();
            return mappings;
        }
    }
    return readMappings(pid);
}

LinuxDevice::ProcessAnswers LinuxDevice::readProcessFiles(
    std::int32_t pid, const std::vector<std::string>& served) const {
    ProcessAnswers a;
    const auto& status = a.status.emplace(readProcessStatus(pid));
    const auto& program = a.executablePath.emplace(readExecutablePath(pid));
    const bool kernelThread =
        a.kernelThread.emplace(kernelThreadOf(pid, status, program.has_value()));
    a.runningFile = kernelThread ? std::nullopt : readRunningFileStatus(pid, program, served);
    a.ownRoot = readOwnRoot(pid, served);
    a.traces = readProcessTraces(pid, status, kernelThread, program);
    a.loaderVariables = readLoaderVariables(pid, kernelThread);
    a.children = readChildProcessIds(pid);
    // A kernel thread has no memory of its own to map anything into.
    a.mappings = kernelThread ? std::vector<linux_text::MappedFile>{} : readMappings(pid);
    return a;
}

void LinuxDevice::readEveryProcess(const std::vector<std::int32_t>& pids) {
    everyProcessRead_ = true;
    hostRootStatus();
    const auto& served = host_.servedMounts();
    // Tarnwick's own status is read when a fact asks, once these threads are gone: it counts
    // them, and the hidden-process check compares the threads counted with the kernel's total.
    std::vector<std::int32_t> others;
    others.reserve(pids.size());
    const std::int32_t own = ownPid();
    std::copy_if(pids.begin(), pids.end(), std::back_inserter(others),
                 [&](std::int32_t pid) { return pid != own; });
    std::vector<ProcessAnswers> read(others.size());
    forRangesInParallel(others.size(), kProcessesPerRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            read[i] = readProcessFiles(others[i], served);
    });
    // A process that a fact asked about before the list was taken keeps the answers it gave.
    for (std::size_t i = 0; i < others.size(); ++i)
        answers_.try_emplace(others[i], std::move(read[i]));
}

}  // namespace tarnwick
