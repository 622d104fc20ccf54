// The live host's other intrusion traces: its listening sockets and who holds them, its
// accounts, its set-id programs, the commands it starts by itself, and what each process calls
// itself and who traces it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "foundation/bounded_file.hpp"
#include "foundation/clock.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/served_mounts.hpp"
#include "platform/linux/trace_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kConfigLimit = 1u << 20;
constexpr std::size_t kCmdlineLimit = 64u << 10;

// Where set-id programs are looked for, and how many folder levels deep: the program folders
// (their helpers lie one level down in lib and libexec, as ssh-keysign and polkit's do) and the
// folders everyone may write to, four levels down (kits hide a level or two below /tmp; a build
// tree kept there holds thousands of files, each one more system call). Folders that usrmerge
// made links are seen once.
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
                                         {"/usr/local/lib", 2, false},
                                         {"/usr/lib", 2, false},
                                         {"/usr/libexec", 2, false},
                                         {"/opt", 3, false},
                                         {"/tmp", 4, true},
                                         {"/var/tmp", 4, true},
                                         {"/dev/shm", 4, true}};

// The unit folders systemd reads, the administrator's first; a folder merged into another is
// read once.
constexpr std::string_view kUnitFolders[] = {
    "/etc/systemd/system",     "/run/systemd/system", "/usr/local/lib/systemd/system",
    "/usr/lib/systemd/system", "/lib/systemd/system", "/etc/systemd/user",
    "/usr/lib/systemd/user"};

using FileKey = std::pair<dev_t, ino_t>;

// Walks a folder tree without following links, calling visit(path, status) for each regular
// file that passedOver(path) does not leave out before it is looked at, and refused(path) for a
// served mount it does not enter. Mounts below a folder
// are walked too (an intruder's tmpfs inside /tmp), but never a served one (FUSE, NFS), where a
// lookup may hang; every entry of every folder is read, streamed, and the depth bounds the work.
class TreeWalk {
  public:
    explicit TreeWalk(std::vector<std::string> served) : served_(std::move(served)) {}

    template <typename PassedOver, typename Visit>
    void walk(const fs::path& folder, const std::string& shownAs, int depth, PassedOver passedOver,
              Visit visit, std::function<void(const std::string&)> refused) {
        refused_ = std::move(refused);
        if (!linux_text::servedMountOf(served_, folder.string()).empty()) {
            refused_(shownAs);
            return;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        struct ::stat s {};
        if (::fstat(fd, &s) != 0 || !seen_.insert({s.st_dev, s.st_ino}).second) {
            ::close(fd);
            return;
        }
        walkOpen(fd, shownAs, depth, passedOver, visit);
    }

  private:
    // Takes over fd.
    template <typename PassedOver, typename Visit>
    void walkOpen(int fd, const std::string& shownAs, int depth, PassedOver& passedOver,
                  Visit& visit) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Each look costs a system call: only what may be wanted is looked at.
            if (entry->d_type != DT_REG && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            if (entry->d_type == DT_DIR && depth <= 1) continue;
            const std::string path = shownAs + "/" + std::string(name);
            if (entry->d_type == DT_REG && passedOver(path)) continue;
            if (!served_.empty() && !linux_text::servedMountOf(served_, path).empty()) {
                refused_(path);
                continue;
            }
            struct ::stat s {};
            if (::fstatat(::dirfd(dir), entry->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(s.st_mode)) {
                visit(path, s);
            } else if (S_ISDIR(s.st_mode) && depth > 1 &&
                       seen_.insert({s.st_dev, s.st_ino}).second) {
                const int child = ::openat(::dirfd(dir), entry->d_name,
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) walkOpen(child, path, depth - 1, passedOver, visit);
            }
        }
        ::closedir(dir);
    }

    std::vector<std::string> served_;
    std::function<void(const std::string&)> refused_;
    std::set<FileKey> seen_;
};

// cron runs the files of cron.d whose names hold only letters, digits, "_" and "-" (a packaging
// leftover such as "job.dpkg-old" is not run).
bool cronRunsName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// Reads the start-up files of one evaluation: each within its own limit, all of them within one
// budget, folders streamed entry by entry with no cap on their number. Whatever is not read whole
// becomes an entry that says why: an intruder cannot hide a command behind a limit.
class StartupFiles {
  public:
    StartupFiles(std::vector<std::string> served, std::vector<PersistenceEntry>& entries)
        : served_(std::move(served)), entries_(entries) {}

    std::string servedMountOf(const fs::path& onDisk) const {
        return linux_text::servedMountOf(served_, onDisk.string());
    }

    void refuse(const std::string& shownAs, std::string reason) {
        PersistenceEntry entry;
        entry.file = shownAs;
        entry.notExamined = std::move(reason);
        entries_.push_back(std::move(entry));
    }

    std::optional<std::string> read(const fs::path& onDisk, const std::string& shownAs) {
        if (!servedMountOf(onDisk).empty()) {
            refuse(shownAs, std::string(kOnUserSpaceFileSystem));
            return std::nullopt;
        }
        if (spent_ >= kStartupBudget) {
            if (!budgetReported_)
                refuse(shownAs,
                       "past " + sizeLimitText(kStartupBudget) + " of start-up files read in all");
            budgetReported_ = true;
            return std::nullopt;
        }
        auto result = readHostFile(onDisk, kConfigLimit);
        if (!result.notExamined.empty()) refuse(shownAs, std::move(result.notExamined));
        if (result.bytes) spent_ += result.bytes->size();
        return std::move(result.bytes);
    }

    // Calls file(name, onDisk, shownAs) for each regular file of the folder (a link followed
    // unless it leads onto a served mount), each file once however it is named, and folder(...)
    // for each folder in it; the entries of each folder come out sorted by file.
    template <typename File, typename Folder>
    void eachFile(const fs::path& onDisk, const std::string& shownAs, File file, Folder folder) {
        if (!servedMountOf(onDisk).empty()) {
            refuse(shownAs, std::string(kOnUserSpaceFileSystem));
            return;
        }
        const int fd = ::open(onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        if (std::string refusal = hostFolderRefusal(fd); !refusal.empty()) {
            ::close(fd);
            refuse(shownAs, std::move(refusal));
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        const std::size_t first = entries_.size();
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const fs::path path = onDisk / name;
            const std::string shown = shownAs + "/" + name;
            struct ::stat s {};
            if (::lstat(path.c_str(), &s) != 0) continue;
            if (S_ISLNK(s.st_mode)) {
                const fs::path target = linkTarget(path);
                // systemd masks a unit with a link to /dev/null: nothing to read there.
                if (target == "/dev/null") continue;
                if (!servedMountOf(target).empty()) {
                    refuse(shown, std::string(kOnUserSpaceFileSystem));
                    continue;
                }
                if (::stat(path.c_str(), &s) != 0) continue;
            }
            if (S_ISDIR(s.st_mode)) {
                folder(name, path, shown);
            } else if (!S_ISREG(s.st_mode)) {
                // A FIFO or a device where the system reads start-up files.
                refuse(shown, "not a regular file");
            } else if (seen_.insert({s.st_dev, s.st_ino}).second) {
                file(name, path, shown);
            }
        }
        ::closedir(dir);
        std::stable_sort(
            entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end(),
            [](const PersistenceEntry& a, const PersistenceEntry& b) { return a.file < b.file; });
    }
    template <typename File>
    void eachFile(const fs::path& onDisk, const std::string& shownAs, File file) {
        eachFile(onDisk, shownAs, file,
                 [](const std::string&, const fs::path&, const std::string&) {});
    }

  private:
    // The whole of all start-up files read in one evaluation; a host's come to a few hundred
    // KiB, even with every unit of a desktop.
    static constexpr std::size_t kStartupBudget = 64u << 20;

    static fs::path linkTarget(const fs::path& link) {
        std::error_code error;
        const fs::path target = fs::read_symlink(link, error);
        if (error) return {};
        return target.is_absolute() ? target : link.parent_path() / target;
    }

    std::vector<std::string> served_;
    std::vector<PersistenceEntry>& entries_;
    std::set<FileKey> seen_;
    std::size_t spent_ = 0;
    bool budgetReported_ = false;
};

}  // namespace

fs::path LinuxDevice::onHost(std::string_view path) const {
    return roots_.files == "/" ? fs::path(path) : roots_.files / fs::path(path).relative_path();
}

std::optional<std::vector<ListeningSocket>> LinuxDevice::listeningSockets() {
    std::vector<ListeningSocket> sockets;
    bool readAny = false;
    for (const auto& [table, protocol] :
         {std::pair{"net/tcp", "TCP"}, std::pair{"net/tcp6", "TCP"}, std::pair{"net/udp", "UDP"},
          std::pair{"net/udp6", "UDP"}}) {
        const auto text = procText(table);
        if (!text) continue;
        readAny = true;
        for (auto& socket : linux_text::listeningSockets(*text, protocol))
            sockets.push_back(std::move(socket));
    }
    if (!readAny) return std::nullopt;
    return sockets;
}

std::vector<std::uint64_t> LinuxDevice::socketsOfProcess(std::int32_t pid) {
    std::vector<std::uint64_t> inodes;
    const fs::path folder = roots_.proc / std::to_string(pid) / "fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return inodes;
    std::array<char, 64> target{};
    while (const dirent* entry = ::readdir(dir)) {
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) continue;
        if (const auto inode =
                linux_text::socketInode({target.data(), static_cast<std::size_t>(n)}))
            inodes.push_back(*inode);
    }
    ::closedir(dir);
    return inodes;
}

std::optional<std::vector<Account>> LinuxDevice::accounts() {
    const auto passwd =
        readBoundedFileOrNothing(roots_.etc / "passwd", linux_text::kAccountFileLimit);
    if (!passwd) return std::nullopt;
    // Only root reads the shadow file; without it, shadowed passwords stay unknown.
    const auto shadow =
        readBoundedFileOrNothing(roots_.etc / "shadow", linux_text::kAccountFileLimit);
    return linux_text::accounts(*passwd,
                                shadow ? std::optional<std::string_view>(*shadow) : std::nullopt);
}

std::optional<std::vector<SetIdProgram>> LinuxDevice::setIdPrograms() {
    std::vector<SetIdProgram> programs;
    TreeWalk walk(servedMounts());
    // dpkg records no permissions to hold a packaged program's against, and the rule counts
    // root's set-id programs that no package installed: in the program folders only those are
    // looked at (a few of their thousands of files).
    const bool packages = packageDatabase().available();
    for (const auto& [folder, depth, scratch] : kSetIdFolders) {
        const bool everyFile = scratch || !packages;
        walk.walk(
            onHost(folder), std::string(folder), depth,
            [&](const std::string& path) { return !everyFile && packageOfFile(path).has_value(); },
            [&](const std::string& path, const struct ::stat& s) {
                const bool runs = (s.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
                if (!runs || !(s.st_mode & (S_ISUID | S_ISGID))) return;
                programs.push_back(
                    {path, s.st_uid, (s.st_mode & S_ISUID) != 0, (s.st_mode & S_ISGID) != 0, {}});
            },
            [&](const std::string& path) {
                programs.push_back({path, 0, false, false, std::string(kOnUserSpaceFileSystem)});
            });
    }
    return programs;
}

const std::vector<std::string>& LinuxDevice::servedMounts() const {
    if (!fresh(servedMountsReadAt_)) {
        const auto mountinfo = procText("self/mountinfo");
        servedMounts_ =
            mountinfo ? linux_text::servedMountPoints(*mountinfo) : std::vector<std::string>{};
        servedMountsReadAt_ = Clock::current().now();
    }
    return servedMounts_;
}

int LinuxDevice::openExecutable(std::int32_t pid) const {
    const fs::path exe = roots_.proc / std::to_string(pid) / "exe";
    std::error_code error;
    const fs::path target = fs::read_symlink(exe, error);
    if (!error && !linux_text::servedMountOf(servedMounts(), target.string()).empty()) return -1;
    const int fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct ::stat s {};
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || !hostFolderRefusal(fd).empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::vector<PersistenceEntry>> LinuxDevice::persistenceEntries() {
    std::vector<PersistenceEntry> entries;
    StartupFiles files(servedMounts(), entries);
    const auto add = [&](const std::string& shownAs,
                         const std::vector<linux_text::NumberedCommand>& commands) {
        for (const auto& [line, command] : commands) {
            PersistenceEntry entry{shownAs, line, command, linux_text::startedPrograms(command),
                                   {},      {}};
            for (const auto& program : entry.programs) {
                // A program on a served mount is not looked up: the lookup itself may hang.
                const fs::path onDisk = onHost(program);
                if (!files.servedMountOf(onDisk).empty()) continue;
                struct ::stat s {};
                if (::stat(onDisk.c_str(), &s) != 0 && errno == ENOENT)
                    entry.missingPrograms.push_back(program);
            }
            entries.push_back(std::move(entry));
        }
    };
    if (const auto crontab = files.read(roots_.etc / "crontab", "/etc/crontab"))
        add("/etc/crontab", linux_text::cronCommands(*crontab, true));
    files.eachFile(roots_.etc / "cron.d", "/etc/cron.d",
                   [&](const std::string& name, const fs::path& file, const std::string& shownAs) {
                       if (!cronRunsName(name)) return;
                       if (const auto text = files.read(file, shownAs))
                           add(shownAs, linux_text::cronCommands(*text, true));
                   });
    files.eachFile(onHost("/var/spool/cron/crontabs"), "/var/spool/cron/crontabs",
                   [&](const std::string&, const fs::path& file, const std::string& shownAs) {
                       if (const auto text = files.read(file, shownAs))
                           add(shownAs, linux_text::cronCommands(*text, false));
                   });
    if (const auto rcLocal = files.read(roots_.etc / "rc.local", "/etc/rc.local"))
        add("/etc/rc.local", linux_text::scriptCommands(*rcLocal));
    std::set<FileKey> seenFolders;
    for (const std::string_view folder : kUnitFolders) {
        const fs::path onDisk =
            folder.starts_with("/etc/") ? roots_.etc / fs::path(folder.substr(5)) : onHost(folder);
        if (!files.servedMountOf(onDisk).empty()) {
            files.refuse(std::string(folder), std::string(kOnUserSpaceFileSystem));
            continue;
        }
        struct ::stat s {};
        if (::stat(onDisk.c_str(), &s) != 0 || !seenFolders.insert({s.st_dev, s.st_ino}).second)
            continue;
        const auto readUnit = [&](const std::string&, const fs::path& file,
                                  const std::string& shownAs) {
            if (const auto text = files.read(file, shownAs))
                add(shownAs, linux_text::unitCommands(*text));
        };
        files.eachFile(
            onDisk, std::string(folder), readUnit,
            // Drop-in folders ("unit.d/override.conf") change a unit's Exec lines too.
            [&](const std::string& name, const fs::path& dropIns, const std::string& shownAs) {
                if (name.ends_with(".d")) files.eachFile(dropIns, shownAs, readUnit);
            });
    }
    return entries;
}

std::optional<ProcessTraces> LinuxDevice::processTraces(std::int32_t pid) {
    const std::string folder = std::to_string(pid) + "/";
    const auto text = procText(folder + "status");
    const auto status = text ? linux_text::processStatus(*text) : std::nullopt;
    if (!status) return std::nullopt;
    ProcessTraces traces{status->name, "", status->user, status->tracerPid};
    // A kernel thread has no command line: only the others' are read.
    if (pid != 2 && status->parentPid != 2) {
        if (const auto cmdline =
                readBoundedFileOrNothing(roots_.proc / (folder + "cmdline"), kCmdlineLimit))
            traces.commandName = linux_text::commandName(*cmdline);
    }
    return traces;
}

}  // namespace tarnwick
