// Every program and library a package installed, compared on disk with the digest the package
// recorded: the trojaned program that no process runs yet.

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

#include "foundation/bounded_file.hpp"
#include "platform/linux/linux_device.hpp"

namespace tarnwick {
namespace {

// Every file of the program folders is code; in the library folders, shared objects (by name)
// and compiled programs (an execute bit and the ELF magic) are. Scripts and interpreted modules
// below the library folders (Python, Node, Perl) are left out: pip, npm and their like rewrite
// them in place, and a changed one would bury a changed library among hundreds.
constexpr std::string_view kProgramFolders[] = {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"};
// Including PAM's modules (lib/security, lib/ARCH/security) and the merged /lib links.
constexpr std::string_view kLibraryFolders[] = {
    "/usr/lib/", "/usr/lib32/", "/usr/lib64/", "/usr/libx32/", "/usr/libexec/",
    "/lib/",     "/lib32/",     "/lib64/",     "/libx32/",
};
// The not-verified files named one by one; the count says how many there were in all.
constexpr std::size_t kNamedNotVerified = 50;

bool startsWithAny(std::string_view path, std::span<const std::string_view> folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](std::string_view folder) { return path.starts_with(folder); });
}

// "libc.so.6", "pam_unix.so", "libssl.so.3.0": ".so" ends the name or precedes version numbers.
bool namesSharedObject(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    for (std::size_t at = name.find(".so"); at != std::string_view::npos;
         at = name.find(".so", at + 1)) {
        const std::string_view rest = name.substr(at + 3);
        if (rest.find_first_not_of("0123456789.") == std::string_view::npos &&
            (rest.empty() || rest.front() == '.'))
            return true;
    }
    return false;
}

bool isCompiledProgram(const std::string& onDisk) {
    const int fd = ::open(onDisk.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A file a served file system holds is not read here; the digest names it not verified.
    char magic[4] = {};
    const bool elf = !hostFolderRefusal(fd).empty() ||
                     (::pread(fd, magic, sizeof magic, 0) == 4 && std::memcmp(magic,
                                                                              "\x7f"
                                                                              "ELF",
                                                                              4) == 0);
    ::close(fd);
    return elf;
}

// Whether a packaged file is code by the rule above; the file itself is read only for an
// executable in a library folder that is not named as a shared object.
bool isPackagedCode(std::string_view path, const std::string& onDisk, const struct ::stat* status) {
    if (startsWithAny(path, kProgramFolders)) return true;
    if (!startsWithAny(path, kLibraryFolders)) return false;
    if (namesSharedObject(path)) return true;
    return status && S_ISREG(status->st_mode) && (status->st_mode & 0111) &&
           isCompiledProgram(onDisk);
}

}  // namespace

void LinuxDevice::evaluationEnded() {
    packagedCode_.reset();
    digests_.evaluationEnded();
    // An evaluation reads every package's digest list, tens of megabytes in small pieces: the
    // inspector lives on for hours after it, so the freed heap goes back to the system.
    ::malloc_trim(0);
}

std::optional<PackagedCodeIntegrity> LinuxDevice::packagedCodeIntegrity() {
    if (packagedCode_) return packagedCode_;
    if (!packageDatabase().available()) return std::nullopt;
    PackagedCodeIntegrity result;
    const auto notVerified = [&](PackagedCodeIntegrity::Finding finding) {
        if (result.notVerified.size() < kNamedNotVerified)
            result.notVerified.push_back(std::move(finding));
        ++result.notVerifiedCount;
    };
    packageDatabase().forEachRecordedFile(
        [&](const RecordedFile& file) {
            if (!startsWithAny(file.path, kProgramFolders) &&
                !startsWithAny(file.path, kLibraryFolders))
                return;
            const std::string onDisk = onHost(file.path).string();
            struct ::stat s {};
            if (::lstat(onDisk.c_str(), &s) != 0) {
                if ((errno == ENOENT || errno == ENOTDIR) &&
                    isPackagedCode(file.path, onDisk, nullptr))
                    result.missing.push_back({file.path, file.package, ""});
                return;
            }
            if (!isPackagedCode(file.path, onDisk, &s)) return;
            // A link or folder where the package put a file: something else stands there now.
            if (!S_ISREG(s.st_mode)) {
                result.changed.push_back({file.path, file.package, "no longer a regular file"});
                return;
            }
            const auto digest = digests_.md5OfPath(onDisk, s, roots_.digestPackagedCode);
            if (!digest.md5) return notVerified({file.path, file.package, digest.problem});
            ++result.checked;
            if (digest.fromCache) ++result.fromCache;
            if (*digest.md5 != file.digest) {
                result.changed.push_back({file.path, file.package,
                                          "MD5 expected " + file.digest + ", found " + *digest.md5 +
                                              (digest.fromCache ? " (cached digest)" : "")});
            }
        },
        [&](const std::string& package, const std::string& list, const std::string& reason) {
            // The package's files were compared with nothing: its list is named instead.
            notVerified({list, package, "digest list not read: " + reason});
        });
    packagedCode_ = result;
    return result;
}

}  // namespace tarnwick
