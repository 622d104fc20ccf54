// Every program and library a package installed, compared on disk with the digest the package
// recorded: the trojaned program that no process runs yet.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"
#include "platform/linux/packages/package_collectors.hpp"
#include "platform/linux/served_mounts.hpp"

namespace tarnwick {
namespace {

// The not-verified files named one by one; the count says how many there were in all.
constexpr std::size_t kNamedNotVerified = 50;
// How long after its package's lists were written a file may still change as part of the install:
// dpkg writes the lists as it unpacks, and a container's layer is unpacked file by file.
constexpr std::int64_t kInstallSlackSeconds = 15 * 60;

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
    const int fd = direct::open(onDisk.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A file a served file system holds is not read here; the digest names it not verified.
    char magic[4] = {};
    const bool elf = !hostFolderRefusal(fd).empty() ||
                     (direct::pread(fd, magic, sizeof magic, 0) == 4 && std::memcmp(magic,
                                                                                    "\x7f"
                                                                                    "ELF",
                                                                                    4) == 0);
    direct::close(fd);
    return elf;
}

// Whether a packaged file is code by its name alone: in a program folder, or a shared object.
bool namedAsCode(std::string_view path) {
    return linux_text::inProgramFolder(path) || namesSharedObject(path);
}

// lstat for the files of a package, which its list names folder by folder: the last folder stays
// open and each file is looked up from there, not along its whole path again.
class FolderLookup {
  public:
    FolderLookup() = default;
    FolderLookup(const FolderLookup&) = delete;
    FolderLookup& operator=(const FolderLookup&) = delete;
    ~FolderLookup() {
        if (fd_ >= 0) direct::close(fd_);
    }

    // As lstat(2) of an absolute path: links in its folders are followed, the last one not.
    int lstat(std::string_view path, struct ::stat& status) {
        const std::size_t slash = path.rfind('/');
        const std::string_view folder = path.substr(0, std::max<std::size_t>(slash, 1));
        if (folder != folder_) {
            if (fd_ >= 0) direct::close(fd_);
            folder_ = folder;
            fd_ = direct::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            openError_ = errno;
        }
        if (fd_ < 0) {
            errno = openError_;
            return -1;
        }
        name_ = path.substr(slash + 1);
        return direct::fstatat(fd_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    }

  private:
    std::string folder_;
    // The name looked up, kept to reuse its bytes.
    std::string name_;
    int fd_ = -1;
    int openError_ = 0;
};

}  // namespace

Answer<PackagedCodeIntegrity> collectPackagedCode(HostContext& host) {
    // Two facts read it: it is taken once an evaluation.
    return host.remembered(&TraceMemo::packagedCode, [&]() -> Answer<PackagedCodeIntegrity> {
        if (!host.packageDatabase().available()) return noPackageDatabase();
        PackagedCodeIntegrity result;
        const auto notVerified = [&](PackagedCodeIntegrity::Finding finding) {
            if (result.notVerified.size() < kNamedNotVerified)
                result.notVerified.push_back(std::move(finding));
            ++result.notVerifiedCount;
        };
        // Every file of the program folders is code; in the library folders, shared objects (by
        // name) and compiled programs (an execute bit and the ELF magic) are. Scripts and
        // interpreted modules below the library folders (Python, Node, Perl) are left out: pip, npm
        // and their like rewrite them in place, and a changed one would bury a changed library
        // among hundreds. What the database gives stays there until the evaluation ends: tens of
        // thousands of files are viewed, not copied.
        struct Candidate {
            std::string_view package;
            std::string_view path;
            std::string_view digest;
        };
        std::vector<Candidate> candidates;
        host.packageDatabase().forEachRecordedFile(
            [&](const RecordedFile& file) {
                if (linux_text::inProgramFolder(file.path) ||
                    linux_text::inLibraryFolder(file.path))
                    candidates.push_back({file.package, file.path, file.digest});
            },
            [&](const std::string& package, const std::string& list, const std::string& reason) {
                // The package's files were compared with nothing: its list is named instead.
                notVerified({list, package, "digest list not read: " + reason});
            });
        // Tens of thousands of lstat calls, most of the check's time: they run on every processor,
        // a batch at a time.
        constexpr std::size_t kBatch = 2048;
        struct Looked {
            int error;
            struct ::stat status;
        };
        std::vector<Looked> looked(std::min(kBatch, candidates.size()));
        // On the live host a path stands where the package put it; fs::path's parsing costs more
        // than the lstat here.
        const bool atRoot = host.roots().files == "/";
        const auto onDiskOf = [&](std::string_view path) {
            return atRoot ? std::string(path) : host.onHost(path).string();
        };
        // A file on a served mount, or whose folder leads onto one, is not looked up: a server that
        // stops answering would hold the lookup, and the evaluation, without end. The folders are
        // walked here, once each, before the lookups spread over the processors.
        constexpr int kOnServedMount = -1;
        std::vector<bool> onServed;
        if (const auto& served = host.servedMounts(); !served.empty()) {
            onServed.resize(candidates.size());
            // A package lists its files folder by folder: each folder is walked once in a row, and
            // a file is compared with the mount points by its name (a mount on the file itself).
            std::string folder;
            bool folderServed = false;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                const std::string onDisk = onDiskOf(candidates[i].path);
                const std::string_view parent =
                    std::string_view(onDisk).substr(0, std::max<std::size_t>(onDisk.rfind('/'), 1));
                if (i == 0 || parent != folder) {
                    folder = parent;
                    folderServed = host.onServedMount(folder);
                }
                onServed[i] = folderServed || !linux_text::servedMountOf(served, onDisk).empty();
            }
        }
        // What the lookup found for each candidate. The files to digest are digested together
        // afterwards, on every processor, and the findings named in the candidates' order.
        enum class Found : std::uint8_t { Nothing, OnServedMount, Missing, NotRegular, Digest };
        std::vector<Found> found(candidates.size(), Found::Nothing);
        std::vector<FileDigests::LookedUp> toDigest;
        // Where the host's files lie below another root, the paths toDigest views.
        std::deque<std::string> onDiskPaths;
        // When each package's lists were last written (the candidates come package by package).
        std::string_view listsOf;
        std::optional<std::int64_t> listsWritten;
        const auto changedSinceInstall = [&](std::string_view package, const struct ::stat& s) {
            if (package != listsOf) {
                listsOf = package;
                listsWritten = host.packageDatabase().listsWritten(std::string(package));
            }
            return !listsWritten || s.st_ctime > *listsWritten + kInstallSlackSeconds;
        };
        const auto classify = [&](std::size_t i, int error, const struct ::stat& s) {
            const std::string_view path = candidates[i].path;
            if (error == kOnServedMount) return Found::OnServedMount;
            if (error != 0)
                return (error == ENOENT || error == ENOTDIR) && namedAsCode(path) ? Found::Missing
                                                                                  : Found::Nothing;
            // Otherwise an executable is code when it is compiled. One whose bytes were digested
            // before, as they are now, was code then (only code is digested): it is not read again.
            if (!namedAsCode(path) &&
                (!S_ISREG(s.st_mode) || !(s.st_mode & 0111) ||
                 (!host.digests().knows(s) && !isCompiledProgram(onDiskOf(path)))))
                return Found::Nothing;
            // A link or folder where the package put a file: something else stands there now.
            if (!S_ISREG(s.st_mode)) return Found::NotRegular;
            toDigest.push_back(
                {atRoot ? path : std::string_view(onDiskPaths.emplace_back(onDiskOf(path))),
                 FileIdentity::of(s), changedSinceInstall(candidates[i].package, s)});
            return Found::Digest;
        };
        for (std::size_t first = 0; first < candidates.size(); first += kBatch) {
            const std::size_t count = std::min(kBatch, candidates.size() - first);
            forRangesInParallel(count, 256, [&](std::size_t begin, std::size_t end) {
                FolderLookup lookup;
                for (std::size_t i = begin; i < end; ++i) {
                    if (!onServed.empty() && onServed[first + i]) {
                        looked[i].error = kOnServedMount;
                        continue;
                    }
                    const std::string_view path = candidates[first + i].path;
                    const int answer = atRoot ? lookup.lstat(path, looked[i].status)
                                              : lookup.lstat(onDiskOf(path), looked[i].status);
                    looked[i].error = answer == 0 ? 0 : errno;
                }
            });
            for (std::size_t i = 0; i < count; ++i)
                found[first + i] = classify(first + i, looked[i].error, looked[i].status);
        }
        const auto digests = host.digests().md5OfPaths(toDigest, host.roots().digestPackagedCode);
        auto digest = digests.begin();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& file = candidates[i];
            const auto finding = [&](std::string detail) {
                return PackagedCodeIntegrity::Finding{std::string(file.path),
                                                      std::string(file.package), std::move(detail)};
            };
            switch (found[i]) {
                case Found::Nothing:
                    break;
                case Found::OnServedMount:
                    notVerified(finding(std::string(kOnUserSpaceFileSystem)));
                    break;
                case Found::Missing:
                    result.missing.push_back(finding(""));
                    break;
                case Found::NotRegular:
                    result.changed.push_back(finding("no longer a regular file"));
                    break;
                case Found::Digest: {
                    const FileDigest& d = *digest++;
                    if (!d.md5) {
                        notVerified(finding(d.problem));
                        break;
                    }
                    ++result.checked;
                    if (d.fromCache) ++result.fromCache;
                    if (*d.md5 != file.digest) {
                        result.changed.push_back(
                            finding("MD5 expected " + std::string(file.digest) + ", found " +
                                    *d.md5 + std::string(d.fromCache ? kCachedDigestNote : "")));
                    }
                    break;
                }
            }
        }
        // A sampled re-reading that contradicted the cache: the cache was written to hide a change.
        for (auto& c : host.digests().takeContradictions())
            result.cacheContradicted.push_back(
                {c.path, host.packageOf(c.path).value_or(""),
                 "cached MD5 " + c.cached + ", read now " + c.found});
        return result;
    });
}

}  // namespace tarnwick
