// Where the live host's running programs came from and what was injected into them: the package
// database, the executables' digests, the loader's variables and preload file, the process probe
// and the kernel's integrity switches.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"
#include "platform/linux/processes/loader_environment.hpp"
#include "platform/linux/served_mounts.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr std::string_view kMemoryFilePrefix = "/memfd:";
// The folders that usrmerge made links into /usr: dpkg may list a program under either name.

using Origin = Provenance::Origin;

bool sameFile(const struct ::stat& a, const struct ::stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool exists(const std::string& path) {
    struct ::stat s {};
    return direct::stat(path.c_str(), &s) == 0;
}

constexpr std::string_view kLiveProc = "/proc";

// Whether a process or thread of that id answers. On the live host (planted < 0) signal 0 asks
// without disturbing; a process of another user answers "not permitted". A process tree planted
// below another /proc (the tests') is asked for the id's folder there. Asked for every id up to
// the largest: the name is put together on the stack.
bool idAnswers(std::int32_t pid, int planted) {
    // Through the kernel's own call: a preloaded library could answer kill() for what it hides.
    if (planted < 0) return direct::kill(pid, 0) == 0 || errno == EPERM;
    char name[16];
    *std::to_chars(name, name + sizeof name - 1, pid).ptr = '\0';
    struct ::stat s {};
    return direct::fstatat(planted, name, &s, 0) == 0;
}

}  // namespace

bool LinuxDevice::sealedAgainstWriting(const fs::path& file) {
    const int fd = openRunningFile(file);
    if (fd < 0) return false;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    direct::close(fd);
    return seals > 0 && (seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0;
}

std::optional<std::string> LinuxDevice::packageOfPath(const std::string& path) {
    return host_.packageOf(path);
}

const struct ::stat& LinuxDevice::hostRootStatus() {
    // The host's root is looked at once an evaluation, not once a process.
    if (!ownRootStatus_) {
        ownRootStatus_.emplace();
        if (direct::stat(host_.roots().files.c_str(), &*ownRootStatus_) != 0)
            ownRootStatus_->st_ino = 0;
    }
    return *ownRootStatus_;
}

bool LinuxDevice::readOwnRoot(std::int32_t pid, const std::vector<std::string>& served) const {
    const struct ::stat& own = *ownRootStatus_;
    if (own.st_ino == 0) return true;
    struct ::stat theirs {};
    // Another user's process does not show its root; its executable is unreadable as well.
    const std::string root = (host_.roots().proc / std::to_string(pid) / "root").string();
    // A root on a served mount is another root than the host's, and is not looked at.
    if (!served.empty()) {
        const auto place = kernelLinkTarget(root);
        if (place && *place != "/" && !linux_text::servedMountOf(served, *place).empty())
            return false;
    }
    if (direct::stat(root.c_str(), &theirs) != 0 || sameFile(own, theirs)) return true;
    // Chrooted into a folder of this host, in this host's mount namespace: the paths the kernel
    // shows Tarnwick of it are this host's, and it is judged as a host's process.
    return sharesMounts(pid);
}

bool LinuxDevice::sharesMounts(std::int32_t pid) const {
    struct ::stat ours {
    }, theirs{};
    return direct::stat((host_.roots().proc / "self" / "ns" / "mnt").c_str(), &ours) == 0 &&
           direct::stat((host_.roots().proc / std::to_string(pid) / "ns" / "mnt").c_str(),
                        &theirs) == 0 &&
           sameFile(ours, theirs);
}

std::string LinuxDevice::chrootFolderOf(std::int32_t pid) {
    const struct ::stat& own = hostRootStatus();
    const std::string root = (host_.roots().proc / std::to_string(pid) / "root").string();
    struct ::stat theirs {};
    if (own.st_ino == 0 || direct::stat(root.c_str(), &theirs) != 0 || sameFile(own, theirs))
        return {};
    return kernelLinkTarget(root).value_or("");
}

std::optional<Provenance> LinuxDevice::readProvenance(std::int32_t pid) {
    Provenance p;
    const auto link = executablePath(pid);
    if (!link) return p;
    p.path = *link;
    if (p.path.starts_with(kMemoryFilePrefix)) {
        p.origin = Origin::MemoryOnly;
        p.path = p.path.substr(1);
        if (p.path.ends_with(kDeletedSuffix)) p.path.resize(p.path.size() - kDeletedSuffix.size());
        p.sealed = sealedAgainstWriting(host_.roots().proc / std::to_string(pid) / "exe");
        return p;
    }
    if (!seesOwnRoot(pid)) {
        p.origin = Origin::OtherRoot;
        return p;
    }
    p.chrootFolder = chrootFolderOf(pid);
    if (p.path.ends_with(kDeletedSuffix)) {
        p.origin = Origin::Deleted;
        p.path.resize(p.path.size() - kDeletedSuffix.size());
        p.replaced = !host_.onServedMount(p.path) && exists(p.path);
        if (p.replaced) p.package = packageOfFile(p.path).value_or("");
        if (!p.package.empty())
            p.replacedBehindPackage =
                replacedBehindPackage(host_.roots().proc / std::to_string(pid) / "exe", p);
        return p;
    }
    if (!host_.packageDatabase().available()) {
        p.origin = Origin::NoPackageDatabase;
        return p;
    }
    const fs::path running = host_.roots().proc / std::to_string(pid) / "exe";
    if (const auto status = runningFileStatus(pid))
        return packagedFileProvenance(running, *status, std::move(p));
    checkAgainstPackages(running, p);
    return p;
}

bool LinuxDevice::replacedBehindPackage(const fs::path& running, const Provenance& deleted) {
    struct ::stat status {};
    if (direct::stat(running.c_str(), &status) != 0) return false;
    const auto written = host_.packageDatabase().listsWritten(deleted.package);
    // The running file's change time is when it lost its name. dpkg writes the package's lists
    // after putting its files in place, so an upgrade leaves them no older than that; a minute's
    // grace for clocks that move.
    constexpr std::int64_t kGraceSeconds = 60;
    if (!written || *written + kGraceSeconds >= status.st_ctim.tv_sec) return false;
    // A copy of the package's own file put back is still the package's.
    Provenance found = deleted;
    checkAgainstPackages(running, found);
    return found.check != Provenance::Check::Verified;
}

void LinuxDevice::checkAgainstPackages(const fs::path& running, Provenance& p) {
    p.origin = Origin::NoPackage;
    std::vector<std::pair<std::string, std::string>> recorded;  // package, digest
    for (const auto& name : dpkgNamesOf(p.path)) {
        for (const auto& package : host_.packageDatabase().packagesOf(name)) {
            if (p.package.empty()) p.package = package;
            if (auto digest = host_.packageDatabase().recordedDigest(package, name))
                recorded.emplace_back(package, std::move(*digest));
        }
    }
    if (p.package.empty()) return;
    p.origin = Origin::Package;
    if (recorded.empty()) return;
    // The running file itself, whatever now stands at its path.
    const int fd = openRunningFile(running);
    if (fd < 0) return;
    const auto found = host_.digests().md5(fd);
    direct::close(fd);
    if (!found.md5) {
        p.package = recorded.front().first;
        p.notVerifiedReason = found.problem;
        return;
    }
    p.foundDigest = *found.md5;
    p.digestFromCache = found.fromCache;
    for (const auto& [package, digest] : recorded) {
        if (digest != p.foundDigest) continue;
        p.package = package;
        p.expectedDigest = digest;
        p.check = Provenance::Check::Verified;
        return;
    }
    p.package = recorded.front().first;
    p.expectedDigest = recorded.front().second;
    p.check = Provenance::Check::Modified;
}

std::vector<std::string> LinuxDevice::loaderVariables(std::int32_t pid) {
    return remembered(pid, &ProcessAnswers::loaderVariables,
                      [&] { return readLoaderVariables(pid, isKernelThread(pid)); });
}

std::vector<std::string> LinuxDevice::readLoaderVariables(std::int32_t pid,
                                                          bool kernelThread) const {
    // A kernel thread has no environment.
    if (kernelThread) return {};
    // Read to its end, whatever its size: only the loader's entries are kept.
    return linux_text::loaderVariables(
        loaderEntriesOfEnvironment(host_.roots().proc / std::to_string(pid) / "environ"));
}

std::vector<std::string> LinuxDevice::preloadedLibraries() {
    // The loader reads the file whole, however large: so does Tarnwick, up to a size no host's
    // list of a few libraries comes near, so padding cannot push a name out of sight.
    constexpr std::size_t kPreloadLimit = 64u << 20;
    const auto text = readBoundedFileOrNothing(host_.roots().etc / "ld.so.preload", kPreloadLimit);
    return text ? linux_text::preloadEntries(*text) : std::vector<std::string>{};
}

bool LinuxDevice::processAnswers(std::int32_t pid) {
    if (host_.roots().proc.native() == kLiveProc) return idAnswers(pid, -1);
    return exists(host_.roots().proc.native() + '/' + std::to_string(pid));
}

std::vector<std::int32_t> LinuxDevice::answeringIds(std::int32_t last) {
    const bool live = host_.roots().proc.native() == kLiveProc;
    const int planted =
        live ? -1 : direct::open(host_.roots().proc.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (last < 1 || (!live && planted < 0)) return {};
    // Tens of thousands of system calls, each a few hundred nanoseconds or, in a paravirtualised
    // VM, microseconds: on every processor, each range of ids into its own list.
    constexpr std::size_t kIdsPerRange = 4096;
    const auto count = static_cast<std::size_t>(last);
    std::vector<std::vector<std::int32_t>> found((count - 1) / kIdsPerRange + 1);
    forRangesInParallel(count, kIdsPerRange, [&](std::size_t begin, std::size_t end) {
        auto& ids = found[begin / kIdsPerRange];
        for (std::size_t i = begin; i < end; ++i) {
            const auto pid = static_cast<std::int32_t>(i + 1);
            if (idAnswers(pid, planted)) ids.push_back(pid);
        }
    });
    if (planted >= 0) direct::close(planted);
    std::vector<std::int32_t> ids;
    for (const auto& range : found)
        ids.insert(ids.end(), range.begin(), range.end());
    return ids;
}

std::optional<std::int64_t> LinuxDevice::taskCount() {
    const auto text = loadavgFile_.read();
    return text ? linux_text::taskCount(*text) : std::nullopt;
}

std::int32_t LinuxDevice::largestPid() {
    const auto text = procText("sys/kernel/pid_max");
    const auto value = text ? linux_text::firstInteger(*text) : std::nullopt;
    // The kernel's own limit is 4,194,304 (PID_MAX_LIMIT); its default is 32,768.
    constexpr std::int64_t kKernelLimit = 4194304;
    if (!value || *value < 1 || *value > kKernelLimit) return 32768;
    return static_cast<std::int32_t>(*value);
}

}  // namespace tarnwick
