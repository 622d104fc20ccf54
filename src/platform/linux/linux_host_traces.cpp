// The live host's other intrusion traces: its listening sockets and who holds them, its
// accounts, its set-id and capability programs, and what each process calls itself and who
// traces it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/bounded_file.hpp"
#include "foundation/clock.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/access/access_parsers.hpp"
#include "platform/linux/host_text.hpp"
#include "platform/linux/kernel/kernel_file.hpp"
#include "platform/linux/kernel/system_config_parsers.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/interpreter_arguments.hpp"
#include "platform/linux/served_mounts.hpp"
#include "platform/linux/startup/folder_files.hpp"
#include "platform/linux/startup/trace_parsers.hpp"
#include "platform/linux/tree_walk.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The start of a command line that is read: its first word is a path, at most 4 KiB.
constexpr std::size_t kCmdlineLimit = 64u << 10;
// Entries the walk of a folder everyone may write to reads: ten times a configuration folder's
// limit, since a build or source tree kept in /tmp (a kernel's holds some fifty thousand entries
// four levels down) is no evidence, and a second or two of stat calls at most.
constexpr std::size_t kScratchWalkLimit = 200000;
// login.defs and /etc/environment are a few kilobytes.
constexpr std::size_t kPathFileLimit = 1u << 20;

// Where set-id programs are looked for, and how many folder levels deep: the program folders
// (with the folders of the PATH that login and pam_env give, read from the host), every library
// and libexec folder (their helpers lie one level down, as ssh-keysign and polkit's do) and the
// folders everyone may write to, 32 levels down (kits hide a level or two below /tmp, or
// thousands of levels down to outrun a walk; no build or package tree kept there goes 32 deep,
// and the entry limit bounds the work), where a folder deeper still, or one reached twice, is
// named as not examined. Folders that usrmerge made links are seen once.
struct SetIdFolder {
    std::string_view path;
    int depth;
    // Everyone may write here: every file is looked at, packaged or not.
    bool scratch;
};
constexpr SetIdFolder kSetIdFolders[] = {{"/usr/local/sbin", 1, false},
                                         {"/usr/local/bin", 1, false},
                                         {"/usr/sbin", 1, false},
                                         {"/usr/bin", 1, false},
                                         {"/sbin", 1, false},
                                         {"/bin", 1, false},
                                         {"/usr/local/games", 1, false},
                                         {"/usr/games", 1, false},
                                         {"/usr/local/lib", 2, false},
                                         {"/usr/local/lib64", 2, false},
                                         {"/usr/local/libexec", 2, false},
                                         {"/usr/lib", 2, false},
                                         {"/usr/lib32", 2, false},
                                         {"/usr/lib64", 2, false},
                                         {"/usr/libx32", 2, false},
                                         {"/usr/libexec", 2, false},
                                         {"/lib", 2, false},
                                         {"/lib32", 2, false},
                                         {"/lib64", 2, false},
                                         {"/libx32", 2, false},
                                         {"/opt", 3, false},
                                         {"/tmp", 32, true},
                                         {"/var/tmp", 32, true},
                                         {"/dev/shm", 32, true}};

// The file capabilities a program gains when run (its security.capability attribute), as
// getcap writes them; empty for none.
std::string capabilitiesOf(const fs::path& file) {
    // The attribute holds at most 24 bytes (revision 3); a larger one is no capability set.
    std::array<char, 64> bytes{};
    const ssize_t n =
        direct::lgetxattr(file.c_str(), "security.capability", bytes.data(), bytes.size());
    if (n <= 0) return {};
    return linux_text::fileCapabilities({bytes.data(), static_cast<std::size_t>(n)})
        .value_or("unreadable capability attribute");
}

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

Answer<std::vector<SetIdProgram>> LinuxDevice::setIdPrograms() {
    std::vector<SetIdProgram> programs;
    TreeWalk walk(host_.servedMounts());
    // dpkg records no permissions to hold a packaged program's against, and the rule counts
    // root's set-id programs that no package installed: in the program folders only those are
    // looked at (a few of their thousands of files).
    const bool packages = host_.packageDatabase().available();
    std::vector<SetIdFolder> folders(std::begin(kSetIdFolders), std::end(kSetIdFolders));
    // A file that names the PATH but is not read whole is named: its folders would go unwalked.
    const auto pathFile = [&](std::string_view name) {
        const fs::path file = host_.roots().etc / name;
        if (::access(file.c_str(), F_OK) != 0) return std::string();
        try {
            return readBoundedFile(file, kPathFileLimit);
        } catch (const FileReadError& e) {
            programs.push_back({"/etc/" + std::string(name), 0, false, false, {}, e.what()});
            return std::string();
        }
    };
    // Kept alive for the folders' views.
    const auto searchPath =
        linux_text::searchPathFolders(pathFile("login.defs"), pathFile("environment"));
    for (const auto& folder : searchPath) {
        const bool listed = std::any_of(std::begin(kSetIdFolders), std::end(kSetIdFolders),
                                        [&](const SetIdFolder& f) { return f.path == folder; });
        if (!listed) folders.push_back({folder, 1, false});
    }
    for (const auto& [folder, depth, scratch] : folders) {
        const bool everyFile = scratch || !packages;
        // Anyone can fill a folder everyone may write to, to make the walk slow or to bury a
        // program: its walk stops after kScratchWalkLimit entries and says where.
        walk.walk(
            host_.onHost(folder), std::string(folder), depth,
            scratch ? kScratchWalkLimit : std::numeric_limits<std::size_t>::max(),
            [&](const std::string& path) { return !everyFile && packageOfFile(path).has_value(); },
            [&](const std::string& path, const struct ::stat& s) {
                const bool runs = (s.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
                if (!runs) return;
                const bool setId = (s.st_mode & (S_ISUID | S_ISGID)) != 0;
                std::string capabilities = capabilitiesOf(host_.onHost(path));
                if (!setId && capabilities.empty()) return;
                programs.push_back({path,
                                    s.st_uid,
                                    (s.st_mode & S_ISUID) != 0,
                                    (s.st_mode & S_ISGID) != 0,
                                    std::move(capabilities),
                                    {}});
            },
            [&](const std::string& path, std::string_view why) {
                programs.push_back({path, 0, false, false, {}, std::string(why)});
            },
            scratch);
    }
    return programs;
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
