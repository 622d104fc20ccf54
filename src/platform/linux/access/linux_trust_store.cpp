// The live host's trust store: the certificates OpenSSL's folder and the bundle are built from
// (/etc/ssl/certs, whose names update-ca-certificates links to their files), and those an
// administrator added for the next update (/usr/local/share/ca-certificates).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/startup/folder_files.hpp"
#include "platform/linux/startup/startup_files.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

namespace {

// The file a chain of links leads to, each link read once (a store's names are one or two links
// from their file; realpath would look at every folder on the way), or empty past 40 links.
fs::path linkedFile(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return path.lexically_normal();
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {};
}

}  // namespace

Answer<std::vector<TrustedCertificate>> collectTrustedCertificates(HostContext& host) {
    // Without dpkg's database nothing says which certificates a package installed.
    if (!host.packageDatabase().available()) return noPackageDatabase();
    std::vector<TrustedCertificate> certificates;
    StartupFiles files(host.servedMounts(), [&](const std::string& shownAs, std::string reason) {
        certificates.push_back({shownAs, {}, std::move(reason)});
    });
    // Each file once however many names lead to it, known by its identity.
    std::set<FileKey> seen;
    const auto addFile = [&](const struct ::stat& s, const fs::path& file,
                             const std::string& shownAs) {
        if (!S_ISREG(s.st_mode) || !seen.insert({s.st_dev, s.st_ino}).second) return;
        std::string named = file.string();
        // Shown by the host's own names, not the test root's.
        if (host.roots().files != "/" && named.starts_with(host.roots().files.string()))
            named =
                (fs::path("/") / fs::path(named).lexically_relative(host.roots().files)).string();
        certificates.push_back({shownAs, std::move(named), {}});
    };
    const auto add = [&](const fs::path& onDisk, const std::string& shownAs) {
        struct ::stat s {};
        const fs::path file = linkedFile(onDisk);
        if (!file.empty() && ::stat(onDisk.c_str(), &s) == 0) addFile(s, file, shownAs);
    };
    // update-ca-certificates takes the .crt files of this folder and of its folders.
    const auto local = [&](const std::string&, const fs::path& onDisk, const std::string& shownAs) {
        if (shownAs.ends_with(".crt")) add(onDisk, shownAs);
    };
    files.eachFile(host.onHost("/usr/local/share/ca-certificates"),
                   "/usr/local/share/ca-certificates", local,
                   [&](const std::string&, const fs::path& onDisk, const std::string& shownAs) {
                       files.eachFile(onDisk, shownAs, local);
                   });
    // After the added files, so that a store name linking to one of them is known by the file.
    // The store's names are links to certificates' files, and hash links to those names: a link
    // to a name of the same folder leads nowhere new and is not followed (half the store).
    const fs::path store = host.configPath("/etc/ssl/certs");
    std::map<std::string, bool> servedFolders;
    const auto onServedMount = [&](const fs::path& way) {
        const auto [known, added] = servedFolders.try_emplace(way.string(), false);
        if (added) known->second = !files.servedMountOf(way).empty();
        return known->second;
    };
    if (onServedMount(store)) {
        files.refuse("/etc/ssl/certs", std::string(kOnUserSpaceFileSystem));
    } else if (const int fd =
                   ::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
               fd >= 0) {
        if (std::string refusal = hostFolderRefusal(fd); !refusal.empty()) {
            ::close(fd);
            files.refuse("/etc/ssl/certs", std::move(refusal));
        } else if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name == "." || name == ".." || entry->d_type == DT_DIR) continue;
                const fs::path path = store / name;
                const std::string shown = "/etc/ssl/certs/" + name;
                // The entry's type from the listing where the file system gives it.
                struct ::stat s {};
                if (entry->d_type != DT_LNK) {
                    if (::fstatat(::dirfd(dir), entry->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0 ||
                        S_ISDIR(s.st_mode))
                        continue;
                    if (!S_ISLNK(s.st_mode)) {
                        if (!S_ISREG(s.st_mode))
                            files.refuse(shown, "not a regular file");
                        else
                            addFile(s, path, shown);
                        continue;
                    }
                }
                std::error_code error;
                fs::path target = fs::read_symlink(path, error);
                if (error || !target.has_parent_path()) continue;
                if (!target.is_absolute()) target = (store / target).lexically_normal();
                // Followed only once its way is known to lead onto no served mount: the target's
                // folder once for all the names that lead there (two folders on a stock host),
                // the whole way for a target that is a link again.
                if (onServedMount(target.parent_path())) {
                    files.refuse(shown, std::string(kOnUserSpaceFileSystem));
                    continue;
                }
                struct ::stat t {};
                if (::lstat(target.c_str(), &t) != 0) continue;
                if (!S_ISLNK(t.st_mode)) {
                    addFile(t, target, shown);
                } else if (onServedMount(path)) {
                    files.refuse(shown, std::string(kOnUserSpaceFileSystem));
                } else {
                    add(path, shown);
                }
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    std::sort(
        certificates.begin(), certificates.end(),
        [](const TrustedCertificate& a, const TrustedCertificate& b) { return a.path < b.path; });
    return certificates;
}

}  // namespace tarnwick
