#include "checks/covering_mounts.hpp"

#include <algorithm>
#include <string_view>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

// The configuration, the kernel's tables, the program and library folders, the start-up places
// outside /etc (cron's spool, root's home with its keys and shell files) and dpkg's database.
constexpr std::string_view kReadPlaces[] = {
    "/etc",           "/proc",           "/bin",           "/sbin",           "/lib",
    "/lib32",         "/lib64",          "/libx32",        "/usr/bin",        "/usr/sbin",
    "/usr/lib",       "/usr/lib32",      "/usr/lib64",     "/usr/libx32",     "/usr/libexec",
    "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/var/spool/cron", "/var/lib/dpkg",
    "/root",
};

// The files a container runtime (Docker, Podman, Kubernetes, systemd-nspawn) binds into its
// container from outside.
constexpr std::string_view kContainerFiles[] = {"/etc/resolv.conf", "/etc/hostname", "/etc/hosts"};

// The kernel tables container runtimes mask with an empty read-only tmpfs or with /dev/null, and
// systemd's ProtectKernelTunables and ProtectKernelLogs with an inaccessible node: none of them
// lists a process, a socket, a module or a file.
constexpr std::string_view kMaskedTables[] = {
    "/proc/acpi",        "/proc/apm",  "/proc/asound",     "/proc/interrupts",    "/proc/kallsyms",
    "/proc/kcore",       "/proc/keys", "/proc/kmsg",       "/proc/latency_stats", "/proc/mtrr",
    "/proc/sched_debug", "/proc/scsi", "/proc/timer_list", "/proc/timer_stats",
};

// A mask: an empty read-only tmpfs, /dev/null, or one of systemd's inaccessible nodes
// (/run/systemd/inaccessible/reg and its kin, shown from /run's file system).
bool isMask(const Mount& m) {
    return (m.fileSystem == "tmpfs" && m.readOnly) || m.root == "/null" ||
           m.root.starts_with("/systemd/inaccessible/") ||
           m.root.starts_with("/run/systemd/inaccessible/");
}

// The kernel tables LXD's lxcfs shows per container.
constexpr std::string_view kLxcfsTables[] = {"/proc/cpuinfo", "/proc/diskstats", "/proc/loadavg",
                                             "/proc/meminfo", "/proc/slabinfo",  "/proc/stat",
                                             "/proc/swaps",   "/proc/uptime"};

bool inside(std::string_view path, std::string_view folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

template <std::size_t N>
bool listed(const std::string_view (&table)[N], std::string_view path) {
    return std::find(std::begin(table), std::end(table), path) != std::end(table);
}

bool isProcessFolder(std::string_view path) {
    if (!path.starts_with("/proc/")) return false;
    const std::string_view rest = path.substr(6);
    const std::string_view id = rest.substr(0, rest.find('/'));
    return !id.empty() && id.find_first_not_of("0123456789") == std::string_view::npos;
}

// What the kernel and the system mount in /proc themselves, what runtimes mask there, and what a
// runtime shows of the kernel's own /proc at the same place (read-only /proc/sys).
bool systemsOwnInProc(const Mount& m) {
    if (m.fileSystem == "proc") return m.mountPoint == "/proc" || "/proc" + m.root == m.mountPoint;
    if (m.mountPoint == "/proc/sys/fs/binfmt_misc")
        return m.fileSystem == "binfmt_misc" || m.fileSystem == "autofs";
    if (m.mountPoint == "/proc/fs/nfsd") return m.fileSystem == "nfsd";
    if (listed(kMaskedTables, m.mountPoint)) return isMask(m);
    return m.fileSystem == "fuse.lxcfs" && listed(kLxcfsTables, m.mountPoint);
}

bool isBind(const Mount& m) {
    return m.root != "/";
}

bool isMemoryOrLayered(const Mount& m) {
    return m.fileSystem == "tmpfs" || m.fileSystem == "ramfs" || m.fileSystem == "overlay";
}

}  // namespace

std::vector<std::string> coveringMountLines(const std::vector<Mount>& mounts) {
    // The root file system's device, and the folder of it that "/" shows ("/" itself, or a
    // btrfs subvolume such as "/@").
    std::string rootDevice, rootShown;
    for (const auto& m : mounts) {
        if (m.mountPoint != "/") continue;
        rootDevice = m.device;
        rootShown = m.root == "/" ? "" : m.root;
    }
    std::vector<std::string> lines;
    for (const auto& m : mounts) {
        if (m.mountPoint == "/") continue;
        const bool within =
            std::any_of(std::begin(kReadPlaces), std::end(kReadPlaces),
                        [&](std::string_view place) { return inside(m.mountPoint, place); });
        const auto held = std::find_if(
            std::begin(kReadPlaces), std::end(kReadPlaces),
            [&](std::string_view place) { return !within && inside(place, m.mountPoint); });
        if (!within && held == std::end(kReadPlaces)) continue;
        // The root file system's own folder shown at its own place: systemd's ProtectSystem,
        // ProtectHome and ReadOnlyPaths, which make it read-only and show the same files.
        if (!rootDevice.empty() && m.device == rootDevice && m.root == rootShown + m.mountPoint)
            continue;
        // A mount over /proc/PID is the hidden-process fact's.
        if (isProcessFolder(m.mountPoint)) continue;
        if (within && m.mountPoint.starts_with("/proc") && systemsOwnInProc(m)) continue;
        if (isBind(m) && listed(kContainerFiles, m.mountPoint)) continue;
        // A folder that holds a read place is a partition of its own on many hosts (/usr, /var):
        // only a memory, a layered or a bind mount there counts.
        if (!within && !isMemoryOrLayered(m) && !isBind(m)) continue;
        std::string line = format("Covering mount: a mount of %s (%s) covers %s", m.source,
                                  m.fileSystem, m.mountPoint);
        if (isBind(m)) line += format(", showing %s of it", m.root);
        if (!within) line += format(", and with it %s", std::string(*held));
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tarnwick
