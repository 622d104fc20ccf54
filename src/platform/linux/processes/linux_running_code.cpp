// The code the live host's processes map beside their programs, the names they show, their
// standard streams, the mount table, and the packet sockets, interfaces and connections.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMemoryFilePrefix = "/memfd:";
constexpr std::size_t kTableLimit = 16u << 20;
constexpr std::size_t kFlagsLimit = 64;
// Where packages put the programs a bare name stands for, in the order a shell's PATH has them.
constexpr std::string_view kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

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
        p.sealed =
            sealedAgainstWriting(roots_.proc / std::to_string(pid) / "map_files" / file.range);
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
                roots_.proc / std::to_string(pid) / "map_files" / file.range, p);
        return p;
    }
    if (!status) return p;
    if (!packageDatabase().available()) {
        p.origin = Origin::NoPackageDatabase;
        return p;
    }
    if (status->st_ino == file.inode)
        return packagedFileProvenance(onHost(file.path), *status, std::move(p));
    // The path leads to another file than the mapped one (a mount of the process's own
    // namespace covers it): the mapped file is read through the process's own handle on it.
    const fs::path mapped = roots_.proc / std::to_string(pid) / "map_files" / file.range;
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
        const std::string place = onHost(path).string();
        struct ::stat s {};
        if (onServedMount(place) || direct::stat(place.c_str(), &s) != 0) return std::nullopt;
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
    return named;
}

std::optional<LinuxDevice::NamedFile> LinuxDevice::readNamedFile(const std::string& name) {
    for (const auto& path : candidatesOf(name)) {
        const auto status = hostPathStatus(path);
        if (!status || !S_ISREG(status->st_mode)) continue;
        auto package = packageOfFile(path);
        if (!package) continue;
        return NamedFile{path, std::move(*package), status->st_dev, status->st_ino,
                         startsAsScript(onHost(path).string())};
    }
    return std::nullopt;
}

std::optional<LinuxDevice::NamedFile> LinuxDevice::namedFile(const std::string& name) {
    return rememberedIn(namedFiles_, name, [&] { return readNamedFile(name); });
}

std::optional<StreamSockets> LinuxDevice::streamSockets(std::int32_t pid) {
    const fs::path fds = roots_.proc / std::to_string(pid) / "fd";
    if (::access(fds.c_str(), R_OK | X_OK) != 0) return std::nullopt;
    StreamSockets sockets{};
    for (std::size_t fd = 0; fd < sockets.size(); ++fd) {
        const auto target = linkOf(fds / std::to_string(fd));
        if (const auto inode = target ? linux_text::socketInode(*target) : std::nullopt)
            sockets[fd] = *inode;
    }
    return sockets;
}

std::optional<std::vector<Mount>> LinuxDevice::mounts() {
    const auto text = readBoundedFileOrNothing(roots_.proc / "self" / "mountinfo", kTableLimit);
    if (!text) return std::nullopt;
    return linux_text::mounts(*text);
}

std::optional<std::vector<PacketSocket>> LinuxDevice::packetSockets() {
    const auto text = readBoundedFileOrNothing(roots_.proc / "net" / "packet", kTableLimit);
    if (!text) return std::nullopt;
    return linux_text::packetSockets(*text);
}

std::optional<std::vector<NetworkInterface>> LinuxDevice::networkInterfaces() {
    const fs::path folder = roots_.sys / "class" / "net";
    direct::FolderEntries dir(
        direct::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!dir.isOpen()) return std::nullopt;
    std::vector<NetworkInterface> interfaces;
    while (const dirent* entry = dir.next()) {
        const std::string name = entry->d_name;
        if (name.front() == '.') continue;
        const auto flags = readBoundedFileOrNothing(folder / name / "flags", kFlagsLimit);
        const auto index = readBoundedFileOrNothing(folder / name / "ifindex", kFlagsLimit);
        const auto bits = flags ? linux_text::interfaceFlags(*flags) : std::nullopt;
        if (!bits) continue;
        const auto number = index ? linux_text::firstInteger(*index) : std::nullopt;
        interfaces.push_back({name, static_cast<std::int32_t>(number.value_or(0)),
                              (*bits & linux_text::kPromiscuousFlag) != 0,
                              ::access((folder / name / "master").c_str(), F_OK) == 0});
    }
    std::sort(interfaces.begin(), interfaces.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });
    return interfaces;
}

const LinuxDevice::SocketTables& LinuxDevice::socketTables() {
    if (socketTables_ && evaluating_) return *socketTables_;
    static constexpr std::pair<const char*, const char*> kTables[] = {
        {"net/tcp", "TCP"}, {"net/tcp6", "TCP"}, {"net/udp", "UDP"}, {"net/udp6", "UDP"}};
    constexpr std::size_t kCount = std::size(kTables);
    // Each read of a TCP table walks every bucket of the kernel's connection table: the tables
    // are read side by side.
    std::array<std::optional<std::string>, kCount> texts;
    forRangesInParallel(kCount, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            texts[i] = procText(kTables[i].first);
    });
    std::vector<SocketTable> tables;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (texts[i]) tables.push_back({kTables[i].second, std::move(*texts[i])});
    }
    socketTables_ = tables.empty() ? SocketTables() : SocketTables(std::move(tables));
    return *socketTables_;
}

std::optional<std::vector<ConnectedSocket>> LinuxDevice::connectedSockets() {
    const auto tables = socketTables();
    if (!tables) return std::nullopt;
    std::vector<ConnectedSocket> sockets;
    for (const auto& [protocol, text] : *tables) {
        for (auto& socket : linux_text::connectedSockets(text, protocol))
            sockets.push_back(std::move(socket));
    }
    return sockets;
}

}  // namespace tarnwick
