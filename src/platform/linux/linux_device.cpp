#include "platform/linux/linux_device.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "foundation/bounded_file.hpp"
#include "foundation/clock.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/darwin.hpp"
#include "platform/linux/processes/proc_parsers.hpp"
#include "platform/linux/startup/trace_parsers.hpp"
#include "platform/records.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The kernel's texts are small but some grow with the machine (the connection tables); a file
// that is not what it claims, or larger than this, reads as nothing.
constexpr std::size_t kKernelTextLimit = 16u << 20;
constexpr std::size_t kConfigTextLimit = 64u << 10;
constexpr std::size_t kAccountsLimit = linux_text::kAccountFileLimit;

std::optional<std::string> readText(const fs::path& path, std::size_t limit = kKernelTextLimit) {
    return readBoundedFileOrNothing(path, limit);
}

// statvfs reports the mount's flags, which are those of the mount table.
std::uint32_t mountFlags(unsigned long statvfsFlags) {
    std::uint32_t flags = 0;
    if (statvfsFlags & ST_RDONLY) flags |= darwin::MNT_RDONLY;
    if (statvfsFlags & ST_NOSUID) flags |= darwin::MNT_NOSUID;
    if (statvfsFlags & ST_NODEV) flags |= darwin::MNT_NODEV;
    return flags;
}

// The first bytes of an opened file, which it closes.
std::optional<std::string> fileHead(int fd, std::size_t length) {
    if (fd < 0) return std::nullopt;
    std::string head(length, '\0');
    const ssize_t n = direct::read(fd, head.data(), length);
    direct::close(fd);
    if (n < 0) return std::nullopt;
    head.resize(static_cast<std::size_t>(n));
    return head;
}

bool isDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

LinuxDevice::LinuxDevice(LinuxRoots roots)
    : host_(std::move(roots)),
      pageSize_(static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))),
      startMaps_(procText("self/maps")),
      startProgram_(kernelLinkTarget(host_.roots().proc / "self" / "exe")),
      statFile_(host_.roots().proc / "stat", kKernelTextLimit),
      meminfoFile_(host_.roots().proc / "meminfo", kKernelTextLimit),
      loadavgFile_(host_.roots().proc / "loadavg", kKernelTextLimit) {}

std::optional<std::string> LinuxDevice::procText(const std::string& relative) const {
    return host_.procText(relative);
}
std::optional<std::string> LinuxDevice::procHead(const std::string& relative,
                                                 std::size_t bytes) const {
    const int fd = direct::open((host_.roots().proc / relative).c_str(),
                                O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct ::stat status {};
    if (fd >= 0 && (direct::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        direct::close(fd);
        return std::nullopt;
    }
    return fileHead(fd, bytes);
}

std::optional<std::string> LinuxDevice::sysText(const std::string& relative) const {
    return readText(host_.roots().sys / relative);
}
std::optional<std::string> LinuxDevice::etcText(const std::string& relative) const {
    return readText(host_.roots().etc / relative);
}

std::optional<Bytes> LinuxDevice::sysctlValue(std::string_view name) {
    const auto& table = linuxSysctlTable();
    const auto entry = table.find(name);
    if (entry != table.end()) return entry->second(*this);
    return kernelSetting(name);
}

std::optional<Bytes> LinuxDevice::kernelSetting(std::string_view name) {
    // Any other dotted name is a Linux kernel setting under /proc/sys ("fs.protected_hardlinks"
    // is fs/protected_hardlinks), read as an integer. Names with anything but letters, digits,
    // "_" and "-" between the dots never leave /proc/sys.
    std::string relative = "sys/";
    bool partStarted = false;
    for (const char c : name) {
        if (c == '.') {
            if (!partStarted) return std::nullopt;
            relative += '/';
            partStarted = false;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
            relative += c;
            partStarted = true;
        } else {
            return std::nullopt;
        }
    }
    if (!partStarted) return std::nullopt;
    const auto text = procText(relative);
    const auto value = text ? linux_text::firstInteger(*text) : std::nullopt;
    if (!value) return std::nullopt;
    return integerValue(*value);
}

std::optional<std::vector<std::uint32_t>> LinuxDevice::processorLoadTicks() {
    const auto text = statFile_.read();
    if (!text) return std::nullopt;
    auto ticks = linux_text::processorTicks(*text);
    if (ticks.empty()) return std::nullopt;
    return ticks;
}

const linux_text::Meminfo& LinuxDevice::meminfo() {
    if (!readThisRefresh(meminfoReadAt_)) {
        const auto text = meminfoFile_.read();
        meminfo_ = text ? linux_text::meminfo(*text) : linux_text::Meminfo{};
        meminfoReadAt_ = Clock::current().now();
    }
    return meminfo_;
}

std::optional<VmStatistics> LinuxDevice::vmStatistics() {
    using enum linux_text::MeminfoField;
    const auto& m = meminfo();
    if (!m[MemFree] || !m[Active] || !m[Inactive]) return std::nullopt;
    // The platform's statistics count pages in 32 bits (16 TiB of 4 KiB pages): a machine with
    // more gets no statistics rather than counts that wrapped.
    bool fits = true;
    const auto pages = [&](std::uint64_t bytes) {
        const std::uint64_t count = bytes / pageSize_;
        fits = fits && count <= std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(count);
    };
    // Pages the kernel cannot page out or reclaim stand for wired memory.
    std::uint64_t wired = 0;
    for (const auto field : {Unevictable, SUnreclaim, KernelStack, PageTables}) {
        if (__builtin_add_overflow(wired, m[field].value_or(0), &wired)) return std::nullopt;
    }
    VmStatistics statistics;
    statistics.free_count() = pages(*m[MemFree]);
    statistics.active_count() = pages(*m[Active]);
    statistics.inactive_count() = pages(*m[Inactive]);
    statistics.wire_count() = pages(wired);
    if (!fits) return std::nullopt;
    return statistics;
}

std::uint64_t LinuxDevice::physicalMemory() {
    return meminfo()[linux_text::MeminfoField::MemTotal].value_or(0);
}

std::optional<FileSystemStats> LinuxDevice::fileSystemStats(const std::string& path) {
    if (fileSystemPath_ == path && readThisRefresh(fileSystemReadAt_)) return fileSystem_;
    fileSystem_ = readFileSystemStats(path);
    fileSystemPath_ = path;
    fileSystemReadAt_ = Clock::current().now();
    return fileSystem_;
}

std::optional<FileSystemStats> LinuxDevice::readFileSystemStats(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
    FileSystemStats stats;
    // Counts are in fragments of f_frsize bytes, which is the block size df reports.
    stats.blockSize = static_cast<std::uint32_t>(s.f_frsize ? s.f_frsize : s.f_bsize);
    stats.blocks = s.f_blocks;
    stats.freeBlocks = s.f_bfree;
    stats.availableBlocks = s.f_bavail;
    stats.flags = mountFlags(s.f_flag);
    return stats;
}

std::optional<std::array<double, 3>> LinuxDevice::loadAverages() {
    const auto text = loadavgFile_.read();
    return text ? linux_text::loadAverages(*text) : std::nullopt;
}

std::optional<UnameFields> LinuxDevice::unameFields() {
    struct ::utsname u {};
    if (::uname(&u) != 0) return std::nullopt;
    return UnameFields{u.sysname, u.nodename, u.release, u.version, u.machine};
}

std::optional<FileType> LinuxDevice::fileType(const std::string& path, bool followLinks) {
    const std::string real = host_.roots().files == "/"
                                 ? path
                                 : (host_.roots().files / fs::path(path).relative_path()).string();
    struct ::stat s {};
    if (host_.onServedMount(real, followLinks) ||
        (followLinks ? direct::stat(real.c_str(), &s) : direct::lstat(real.c_str(), &s)) != 0) {
        return std::nullopt;
    }
    if (S_ISLNK(s.st_mode)) return FileType::SymbolicLink;
    if (S_ISDIR(s.st_mode)) return FileType::Directory;
    if (S_ISREG(s.st_mode)) return FileType::Regular;
    return FileType::Other;
}

std::optional<std::string> LinuxDevice::linkTarget(const std::string& path) {
    return kernelLinkTarget(host_.roots().files == "/"
                                ? fs::path(path)
                                : host_.roots().files / fs::path(path).relative_path());
}

std::string LinuxDevice::operatingSystemVersionString() {
    const auto text = etcText("os-release");
    if (text) {
        if (auto name = linux_text::osReleaseField(*text, "PRETTY_NAME")) return *name;
    }
    const auto fields = unameFields();
    return fields ? fields->sysname + " " + fields->release : "Linux";
}

std::string LinuxDevice::documentsDirectory() {
    // Looked up once, as the desktop's own libraries do (GLib keeps it for the life of the
    // process): the disk rows ask every second, and a changed user-dirs.dirs shows at the next
    // start.
    if (!documents_) documents_ = findDocumentsDirectory();
    return *documents_;
}

std::string LinuxDevice::homeDirectory() const {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // Read by Tarnwick itself, never through the C library's lookup: that may wait on a FIFO in
    // place of /etc/passwd, or on a directory server over the network.
    const auto passwd = readText(host_.roots().etc / "passwd", kAccountsLimit);
    const auto home = passwd ? linux_text::homeOfUser(*passwd, ::getuid()) : std::nullopt;
    return home && !home->empty() ? *home : "/";
}

std::string LinuxDevice::findDocumentsDirectory() {
    const std::string home = homeDirectory();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path configDir = config && *config ? fs::path(config) : fs::path(home) / ".config";
    if (const auto dirs = readText(configDir / "user-dirs.dirs", kConfigTextLimit)) {
        const auto documents = linux_text::documentsDirectory(*dirs, home);
        if (documents && isDirectory(*documents)) return *documents;
    }
    return home;
}

double LinuxDevice::currentTime() {
    return Clock::current().now();
}

std::optional<std::uint64_t> LinuxDevice::cacheSize(int level, std::string_view type) const {
    for (int index = 0; index < 16; ++index) {
        const std::string dir = "devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const auto levelText = sysText(dir + "level");
        if (!levelText) break;
        const auto typeText = sysText(dir + "type");
        if (linux_text::firstInteger(*levelText) != level || !typeText ||
            typeText->substr(0, type.size()) != type) {
            continue;
        }
        const auto size = sysText(dir + "size");
        return size ? linux_text::cacheSize(*size) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::int32_t>> LinuxDevice::processIds() {
    auto pids = readProcessListing();
    if (pids && host_.evaluating() && !everyProcessRead_) readEveryProcess(*pids);
    return pids;
}

std::optional<std::vector<std::int32_t>> LinuxDevice::readProcessListing() const {
    std::vector<std::int32_t> pids;
    direct::FolderEntries dir(
        direct::open(host_.roots().proc.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!dir.isOpen()) return std::nullopt;
    while (const dirent* entry = dir.next()) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && pid > 0 && pid <= INT32_MAX)
            pids.push_back(static_cast<std::int32_t>(pid));
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

void LinuxDevice::evaluationStarted() {
    host_.evaluationStarted();
}

void LinuxDevice::evaluationEnded() {
    host_.evaluationEnded();
    // A new, empty table: clearing would keep the buckets of every process seen.
    answers_ = decltype(answers_)();
    // Every code file any process ran or mapped, by identity, and every path and name looked
    // at: without this, a long run would keep one for each ever seen, and a process can map as
    // many files, and take as many names, as it likes.
    codeFiles_ = decltype(codeFiles_)();
    hostPaths_ = decltype(hostPaths_)();
    namedFiles_ = decltype(namedFiles_)();
    ownRootStatus_.reset();
    everyProcessRead_ = false;
    everySocketRead_ = false;
    // An evaluation reads every process and the package database, megabytes in small pieces:
    // the inspector lives on for hours after it, so the freed heap goes back to the system.
    ::malloc_trim(0);
}

std::optional<linux_text::ProcessStatus> LinuxDevice::processStatus(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::status, [&] { return readProcessStatus(pid); });
}

std::optional<std::string> LinuxDevice::executablePath(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::executablePath,
                      [&] { return readExecutablePath(pid); });
}

bool LinuxDevice::isKernelThread(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::kernelThread, [&] {
        return kernelThreadOf(pid, processStatus(pid), executablePath(pid).has_value());
    });
}

bool LinuxDevice::seesOwnRoot(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::ownRoot, [&] {
        hostRootStatus();
        return readOwnRoot(pid, host_.servedMounts());
    });
}

std::optional<Provenance> LinuxDevice::provenance(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::provenance, [&] { return readProvenance(pid); });
}

std::optional<std::vector<Provenance>> LinuxDevice::mappedCode(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::mappedCode, [&] { return readMappedCode(pid); });
}

std::vector<NamedProgram> LinuxDevice::namedPrograms(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::namedPrograms, [&] { return readNamedPrograms(pid); });
}

std::optional<ProcessTraces> LinuxDevice::processTraces(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::traces, [&] {
        return readProcessTraces(pid, processStatus(pid), isKernelThread(pid), executablePath(pid));
    });
}

std::optional<linux_text::ProcessStatus> LinuxDevice::readProcessStatus(std::int32_t pid) const {
    const auto text = procText(std::to_string(pid) + "/status");
    return text ? linux_text::processStatus(*text) : std::nullopt;
}

std::optional<ProcessInfo> LinuxDevice::processInfo(std::int32_t pid) {
    const auto status = processStatus(pid);
    if (!status) return std::nullopt;
    return ProcessInfo{status->parentPid, status->tracerPid != 0, status->threadGroup,
                       status->threads};
}

std::optional<std::string> LinuxDevice::readExecutablePath(std::int32_t pid) const {
    return kernelLinkTarget(host_.roots().proc / std::to_string(pid) / "exe");
}

std::optional<std::int32_t> LinuxDevice::cpuType(std::int32_t pid) {
    const auto head = fileHead(openExecutable(pid), 20);
    return head ? linux_text::elfCpuType(*head) : std::nullopt;
}

std::optional<Bytes> LinuxDevice::codeSigning(std::int32_t pid, CodeSigningQuery query) {
    if (query != CodeSigningQuery::Identity) return std::nullopt;
    std::string identity;
    if (const auto path = executablePath(pid)) {
        identity = fs::path(*path).filename().string();
    } else if (isKernelThread(pid)) {
        // A kernel thread runs no program: like a process the kernel will not describe.
        return std::nullopt;
    } else if (const auto comm = procText(std::to_string(pid) + "/comm")) {
        identity = *comm;
        while (!identity.empty() && identity.back() == '\n')
            identity.pop_back();
    }
    if (identity.empty()) return std::nullopt;
    return identityBlob(identity);
}

bool LinuxDevice::kernelThreadOf(std::int32_t pid,
                                 const std::optional<linux_text::ProcessStatus>& status,
                                 bool runsProgram) {
    return !runsProgram && (pid == 2 || (status && status->parentPid == 2));
}

std::int32_t LinuxDevice::ownPid() {
    return static_cast<std::int32_t>(::getpid());
}

std::vector<std::string> LinuxDevice::loadedImages() {
    std::vector<std::string> images;
    const auto executable = kernelLinkTarget(host_.roots().proc / "self" / "exe");
    if (executable) images.push_back(*executable);
    if (const auto maps = procText("self/maps")) {
        for (auto& path : linux_text::mappedExecutables(*maps)) {
            if (!executable || path != *executable) images.push_back(std::move(path));
        }
    }
    return images;
}

std::optional<std::string> LinuxDevice::partialReading() const {
    if (::geteuid() == 0) return std::nullopt;
    return "not run as root: other users' processes and the files only root may read were not "
           "read";
}

bool LinuxDevice::forkAllowed() {
    const ::pid_t child = ::fork();
    if (child < 0) return false;
    // The child leaves at once, without running any of the parent's exit handlers.
    if (child == 0) ::_exit(0);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace tarnwick
