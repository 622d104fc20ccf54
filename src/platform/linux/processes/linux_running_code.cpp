// The code the live host's processes map beside their programs, the names they show and their
// standard streams.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/host_text.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMemoryFilePrefix = "/memfd:";
// Where packages put the programs a bare name stands for, in the order a shell's PATH has them.
constexpr std::string_view kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
// The system's own program folders, where a name that is a path claims a system program.
constexpr std::string_view kSystemProgramFolders[] = {
    "/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/libexec/", "/usr/lib/", "/lib/"};

// The system program a process's first word claims to be: the path up to its first blank (a
// program that rewrites its command line may leave one string with its options), when it lies
// in a system program folder; empty otherwise.
std::string claimedSystemProgram(const std::string& command) {
    if (!command.starts_with('/')) return {};
    const std::string path =
        fs::path(command.substr(0, command.find(' '))).lexically_normal().string();
    for (const auto folder : kSystemProgramFolders) {
        if (path.starts_with(folder) && path.size() > folder.size()) return path;
    }
    return {};
}

std::string codeFileKey(const struct ::stat& s, const std::string& path) {
    return std::to_string(s.st_dev) + ':' + std::to_string(s.st_ino) + ':' +
           std::to_string(s.st_size) + ':' + std::to_string(s.st_mtim.tv_sec) + '.' +
           std::to_string(s.st_mtim.tv_nsec) + ':' + path;
}

std::optional<std::string> linkOf(const fs::path& path) {
    std::array<char, 4096> target{};
    const ssize_t n = direct::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(n));
}

bool startsAsScript(const std::string& path) {
    const int fd = direct::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct ::stat s {};
    std::array<char, 2> head{};
    const bool script = direct::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) &&
                        direct::read(fd, head.data(), head.size()) == 2 && head[0] == '#' &&
                        head[1] == '!';
    direct::close(fd);
    return script;
}

// The files a process name may stand for: an absolute path itself, a bare name in each program
// folder. A relative path depends on the folder it was started from and names nothing here.
std::vector<std::string> candidatesOf(const std::string& name) {
    if (name.empty() || name.front() == '[') return {};
    if (name.front() == '/') return {name};
    if (name.find('/') != std::string::npos) return {};
    std::vector<std::string> paths;
    for (const auto folder : kProgramFolders)
        paths.push_back(std::string(folder) + "/" + name);
    return paths;
}

}  // namespace

std::optional<std::vector<Provenance>> LinuxDevice::readMappedCode(std::int32_t pid) {
    const auto mappings = takeMappings(pid);
    if (!mappings) return std::nullopt;
    // The program itself is the executable's business.
    const auto exe = runningFileStatus(pid);
    const bool ownRoot = seesOwnRoot(pid);
    std::vector<Provenance> code;
    for (const auto& file : *mappings) {
        if (exe && file.inode == exe->st_ino) continue;
        code.push_back(mappedFileProvenance(pid, file, ownRoot));
    }
    return code;
}

Provenance LinuxDevice::mappedFileProvenance(std::int32_t pid, const linux_text::MappedFile& file,
                                             bool ownRoot) {
    using Origin = Provenance::Origin;
    Provenance p;
    p.path = file.path;
    if (file.path.starts_with(kMemoryFilePrefix)) {
        p.origin = Origin::MemoryOnly;
        p.path = file.path.substr(1);
        p.sealed = sealedAgainstWriting(host_.roots().proc / std::to_string(pid) / "map_files" /
                                        file.range);
        return p;
    }
    if (!ownRoot) {
        p.origin = Origin::OtherRoot;
        return p;
    }
    const auto status = hostPathStatus(file.path);
    if (file.deleted) {
        p.origin = Origin::Deleted;
        p.replaced = status.has_value();
        if (status) p.package = packageOfFile(file.path).value_or("");
        if (!p.package.empty())
            p.replacedBehindPackage = replacedBehindPackage(
                host_.roots().proc / std::to_string(pid) / "map_files" / file.range, p);
        return p;
    }
    if (!status) return p;
    if (!host_.packageDatabase().available()) {
        p.origin = Origin::NoPackageDatabase;
        return p;
    }
    if (status->st_ino == file.inode)
        return packagedFileProvenance(host_.onHost(file.path), *status, std::move(p));
    // The path leads to another file than the mapped one (a mount of the process's own
    // namespace covers it): the mapped file is read through the process's own handle on it.
    const fs::path mapped = host_.roots().proc / std::to_string(pid) / "map_files" / file.range;
    struct ::stat running {};
    if (direct::stat(mapped.c_str(), &running) != 0) return p;
    p.pathLeadsElsewhere = true;
    return packagedFileProvenance(mapped, running, std::move(p));
}

Provenance LinuxDevice::packagedFileProvenance(const fs::path& running, const struct ::stat& status,
                                               Provenance p) {
    return rememberedIn(codeFiles_, codeFileKey(status, p.path), [&] {
        checkAgainstPackages(running, p);
        return p;
    });
}

std::optional<struct ::stat> LinuxDevice::hostPathStatus(const std::string& path) {
    const auto read = [&]() -> std::optional<struct ::stat> {
        const std::string place = host_.onHost(path).string();
        struct ::stat s {};
        if (host_.onServedMount(place) || direct::stat(place.c_str(), &s) != 0) return std::nullopt;
        return s;
    };
    return rememberedIn(hostPaths_, path, read);
}

std::vector<NamedProgram> LinuxDevice::readNamedPrograms(std::int32_t pid) {
    std::vector<NamedProgram> named;
    const auto traces = processTraces(pid);
    const auto exe = traces ? runningFileStatus(pid) : std::nullopt;
    if (!exe) return named;
    for (const std::string& name : {traces->name, traces->commandName}) {
        if (std::any_of(named.begin(), named.end(),
                        [&](const NamedProgram& n) { return n.name == name; }))
            continue;
        if (const auto file = namedFile(name))
            named.push_back({name, file->path, file->package,
                             file->device == exe->st_dev && file->inode == exe->st_ino,
                             file->script});
    }
    // A daemon's name taken from another system, or made up: nothing at that path, and a
    // package database that lists none there. A path on a served mount is not looked up.
    const std::string claimed = claimedSystemProgram(traces->commandName);
    if (!claimed.empty() && !host_.onServedMount(host_.onHost(claimed).string()) &&
        !hostPathStatus(claimed) && host_.packageDatabase().available() && !packageOfFile(claimed))
        named.push_back({traces->commandName, claimed, {}, false, false, true});
    return named;
}

std::optional<LinuxDevice::NamedFile> LinuxDevice::readNamedFile(const std::string& name) {
    for (const auto& path : candidatesOf(name)) {
        const auto status = hostPathStatus(path);
        if (!status || !S_ISREG(status->st_mode)) continue;
        auto package = packageOfFile(path);
        if (!package) continue;
        return NamedFile{path, std::move(*package), status->st_dev, status->st_ino,
                         startsAsScript(host_.onHost(path).string())};
    }
    return std::nullopt;
}

std::optional<LinuxDevice::NamedFile> LinuxDevice::namedFile(const std::string& name) {
    return rememberedIn(namedFiles_, name, [&] { return readNamedFile(name); });
}

std::optional<StreamSockets> LinuxDevice::streamSockets(std::int32_t pid) {
    const fs::path fds = host_.roots().proc / std::to_string(pid) / "fd";
    if (::access(fds.c_str(), R_OK | X_OK) != 0) return std::nullopt;
    StreamSockets sockets{};
    for (std::size_t fd = 0; fd < sockets.size(); ++fd) {
        const auto target = linkOf(fds / std::to_string(fd));
        if (const auto inode = target ? linux_text::socketInode(*target) : std::nullopt)
            sockets[fd] = *inode;
    }
    return sockets;
}

}  // namespace tarnwick
