/*
 * Holds what the collectors share about one host: where its files lie, its mount table, its
 * package database and its file digests. Host paths are turned into paths under the configured
 * roots before they are opened. The mount list is read again once it is a quarter of a second old,
 * while the package database is made at its first use and kept. At the end of an evaluation the
 * memo is dropped, and the digests and the package database are told.
 */
#include "platform/linux/host_context.hpp"

#include "foundation/bounded_file.hpp"
#include "foundation/clock.hpp"
#include "platform/linux/served_mounts.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The folders usrmerge may have made links into /usr.
constexpr std::string_view kMergedFolders[] = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};
// The kernel's texts, the mount table of a host with thousands of mounts among them, stay far
// below this.
constexpr std::size_t kKernelTextLimit = 16u << 20;

}  // namespace

Reason noPackageDatabase() {
    return notRead("/var/lib/dpkg", "the host has no package database there");
}

Reason noSocketTable() {
    return notRead("/proc/net/tcp, tcp6, udp and udp6", "none can be read");
}

// A time of 0 means not read yet, and a clock that went backwards counts as stale. Read at 10.0,
// the answer is yes at 10.2 and no at 10.25.
bool readThisRefresh(double readAt) {
    const double now = Clock::current().now();
    return readAt > 0 && now >= readAt && now - readAt < 0.25;
}

const std::vector<std::string_view>& mergedFolders() {
    static const std::vector<std::string_view> merged = [] {
        std::vector<std::string_view> found;
        for (const std::string_view folder : kMergedFolders) {
            std::error_code error;
            // A missing folder sets error and yields false, so it is simply not listed.
            if (fs::is_symlink(fs::path("/") / folder, error)) found.push_back(folder);
        }
        return found;
    }();
    return merged;
}

// Where /bin is a link, /usr/bin/ls gives /usr/bin/ls and /bin/ls, the path as asked coming first.
// The closing slash in the prefixes keeps /lib from matching /lib64.
std::vector<std::string> dpkgNamesOf(const std::string& path) {
    std::vector<std::string> names{path};
    for (const std::string_view folder : mergedFolders()) {
        const std::string name(folder);
        const std::string merged = "/usr/" + name + "/";
        const std::string plain = "/" + name + "/";
        if (path.starts_with(merged)) names.push_back(plain + path.substr(merged.size()));
        if (path.starts_with(plain)) names.push_back(merged + path.substr(plain.size()));
    }
    return names;
}

HostContext::HostContext(LinuxRoots roots)
    : roots_(std::move(roots)),
      digests_(roots_.cacheFolder ? std::optional<fs::path>(*roots_.cacheFolder / "digests")
                                  : std::nullopt) {}

fs::path HostContext::onHost(std::string_view path) const {
    // relative_path drops the leading slash; joined with it, the absolute path would replace the
    // root instead of extending it.
    return roots_.files == "/" ? fs::path(path) : roots_.files / fs::path(path).relative_path();
}

fs::path HostContext::configPath(std::string_view path) const {
    // Cuts the five characters of "/etc/", so /etc/ssl/certs becomes ssl/certs under roots_.etc.
    // Plain /etc does not match and goes through onHost.
    return path.starts_with("/etc/") ? roots_.etc / fs::path(path.substr(5)) : onHost(path);
}

std::optional<std::string> HostContext::procText(const std::string& relative) const {
    return readBoundedFileOrNothing(roots_.proc / relative, kKernelTextLimit);
}

const std::vector<std::string>& HostContext::servedMounts() const {
    if (!readThisRefresh(servedMountsReadAt_)) {
        const auto mountinfo =
            readBoundedFileOrNothing(roots_.proc / "self" / "mountinfo", kKernelTextLimit);
        // An unreadable mount table gives an empty list, and onServedMount then answers false.
        servedMounts_ = mountinfo ? linux_text::withMergedNames(
                                        linux_text::servedMountPoints(*mountinfo), mergedFolders())
                                  : std::vector<std::string>{};
        servedMountsReadAt_ = Clock::current().now();
        // Rebuilt together with the list, so that lookups do not work on the mounts of an earlier
        // read.
        servedPaths_.emplace(servedMounts_);
    }
    return servedMounts_;
}

bool HostContext::onServedMount(std::string_view hostPath, bool followLast) const {
    // servedMounts() must be called first: it fills servedPaths_, which is dereferenced after it.
    return !servedMounts().empty() && !servedPaths_->mountOf(hostPath, followLast).empty();
}

PackageDatabase& HostContext::packageDatabase() {
    if (!packages_) {
        // The callback keeps this, so the context must stay at its address once the database is
        // made.
        packages_ = std::make_unique<DebianPackageDatabase>(
            roots_.files / "var" / "lib" / "dpkg",
            roots_.cacheFolder ? std::optional<fs::path>(*roots_.cacheFolder / "packages")
                               : std::nullopt,
            [this](std::string_view path) { return onServedMount(path); });
    }
    return *packages_;
}

std::optional<std::string> HostContext::packageOf(const std::string& path) {
    if (!packageDatabase().available()) return std::nullopt;
    // The first name with an owner decides, so the path as given wins over its merged twin.
    for (const auto& name : dpkgNamesOf(path)) {
        const auto packages = packageDatabase().packagesOf(name);
        if (!packages.empty()) return packages.front();
    }
    return std::nullopt;
}

void HostContext::evaluationEnded() {
    evaluating_ = false;
    memo_ = TraceMemo();
    digests_.evaluationEnded();
    // Only a database already made is told; asking through packageDatabase() would build one here.
    if (packages_) packages_->evaluationEnded();
}

}  // namespace tarnwick
