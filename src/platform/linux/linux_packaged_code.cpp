// Every program and library a package installed, compared on disk with the digest the package
// recorded: the trojaned program that no process runs yet.

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/linux_device.hpp"

namespace tarnwick {
namespace {

// Where programs, libraries and PAM's modules (lib/security, lib/ARCH/security) are installed,
// under /usr and under the merged /bin, /sbin and /lib links.
constexpr std::string_view kCodeFolders[] = {
    "/usr/bin/",    "/usr/sbin/",    "/usr/lib/", "/usr/lib32/", "/usr/lib64/",
    "/usr/libx32/", "/usr/libexec/", "/bin/",     "/sbin/",      "/lib/",
    "/lib32/",      "/lib64/",       "/libx32/",
};
// The not-verified files named one by one; the count says how many there were in all.
constexpr std::size_t kNamedNotVerified = 50;

bool inCodeFolder(std::string_view path) {
    for (const std::string_view folder : kCodeFolders) {
        if (path.starts_with(folder)) return true;
    }
    return false;
}

}  // namespace

void LinuxDevice::evaluationEnded() {
    packagedCode_.reset();
    digests_.evaluationEnded();
}

std::optional<PackagedCodeIntegrity> LinuxDevice::packagedCodeIntegrity() {
    if (packagedCode_) return packagedCode_;
    if (!packageDatabase().available()) return std::nullopt;
    PackagedCodeIntegrity result;
    packageDatabase().forEachRecordedFile([&](const RecordedFile& file) {
        if (!inCodeFolder(file.path)) return;
        const std::string onDisk = onHost(file.path).string();
        struct ::stat s {};
        if (::lstat(onDisk.c_str(), &s) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                result.missing.push_back({file.path, file.package, ""});
            return;
        }
        // A link or folder where the package put a file: something else stands there now.
        if (!S_ISREG(s.st_mode)) {
            result.changed.push_back({file.path, file.package, "no longer a regular file"});
            return;
        }
        const auto digest = digests_.md5OfPath(onDisk, s, roots_.digestPackagedCode);
        if (!digest.md5) {
            if (result.notVerified.size() < kNamedNotVerified)
                result.notVerified.push_back({file.path, file.package, digest.problem});
            ++result.notVerifiedCount;
            return;
        }
        ++result.checked;
        if (digest.fromCache) ++result.fromCache;
        if (*digest.md5 != file.digest) {
            result.changed.push_back({file.path, file.package,
                                      "MD5 expected " + file.digest + ", found " + *digest.md5 +
                                          (digest.fromCache ? " (cached digest)" : "")});
        }
    });
    packagedCode_ = result;
    return result;
}

}  // namespace tarnwick
