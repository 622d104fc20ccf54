#pragma once

// A bounded walk of a folder tree, for the folders a fact searches whole.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/served_mounts.hpp"
#include "platform/linux/startup/folder_files.hpp"

namespace tarnwick {

// Walks a folder tree without following links, calling visit(path, status) for each regular
// file that passedOver(path) does not leave out before it is looked at, and refused(path, why)
// for a served mount it does not enter and where the entry limit stopped it. Mounts below a
// folder are walked too (an intruder's tmpfs inside /tmp), but never a served one (FUSE, NFS),
// where a lookup may hang; every entry of every folder is read, streamed, and the depth and the
// entry limit bound the work. Where the depth is evidence too (a folder everyone may write to),
// the first folder below it is refused as kPastWalkDepth, and the first folder reached twice (a
// loop of bind mounts) as kFolderLoop.
inline constexpr std::string_view kPastWalkDepth = "more folders deep than the walk goes";
inline constexpr std::string_view kFolderLoop = "a folder reached twice, a loop of mounts";
class TreeWalk {
  public:
    using Refused = std::function<void(const std::string& path, std::string_view why)>;
    explicit TreeWalk(std::vector<std::string> served) : served_(std::move(served)) {}

    template <typename PassedOver, typename Visit>
    void walk(const std::filesystem::path& folder, const std::string& shownAs, int depth,
              std::size_t entryLimit, PassedOver passedOver, Visit visit, Refused refused,
              bool depthIsEvidence = false) {
        refused_ = std::move(refused);
        entryLimit_ = entryLimit;
        entries_ = 0;
        depthIsEvidence_ = depthIsEvidence;
        depthNamed_ = loopNamed_ = false;
        if (!linux_text::servedMountOf(served_, folder.string()).empty()) {
            refused_(shownAs, kOnUserSpaceFileSystem);
            return;
        }
        const int fd = direct::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        struct ::stat s {};
        if (direct::fstat(fd, &s) != 0 || !seen_.insert({s.st_dev, s.st_ino}).second) {
            direct::close(fd);
            return;
        }
        walkOpen(fd, shownAs, depth, passedOver, visit);
    }

  private:
    // Takes over fd.
    template <typename PassedOver, typename Visit>
    void walkOpen(int fd, const std::string& shownAs, int depth, PassedOver& passedOver,
                  Visit& visit) {
        direct::FolderEntries dir(fd);
        while (const dirent* entry = dir.next()) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++entries_ > entryLimit_) {
                // Named once, where it stopped; the folders above it stop there too.
                if (entries_ == entryLimit_ + 1) refused_(shownAs, kPastWalkLimit);
                break;
            }
            // Each look costs a system call: only what may be wanted is looked at.
            if (entry->d_type != DT_REG && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            if (entry->d_type == DT_DIR && depth <= 1 && !depthIsEvidence_) continue;
            const std::string path = shownAs + "/" + std::string(name);
            if (entry->d_type == DT_REG && passedOver(path)) continue;
            if (!served_.empty() && !linux_text::servedMountOf(served_, path).empty()) {
                refused_(path, kOnUserSpaceFileSystem);
                continue;
            }
            struct ::stat s {};
            if (direct::fstatat(dir.fd(), entry->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(s.st_mode)) {
                visit(path, s);
            } else if (S_ISDIR(s.st_mode)) {
                if (depth <= 1) {
                    named(depthNamed_, path, kPastWalkDepth);
                    continue;
                }
                if (!seen_.insert({s.st_dev, s.st_ino}).second) {
                    named(loopNamed_, path, kFolderLoop);
                    continue;
                }
                const int child = direct::openat(dir.fd(), entry->d_name,
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) walkOpen(child, path, depth - 1, passedOver, visit);
            }
        }
    }

    // Refuses the path once a walk, where the depth is evidence.
    void named(bool& done, const std::string& path, std::string_view why) {
        if (!depthIsEvidence_ || done) return;
        done = true;
        refused_(path, why);
    }

    std::vector<std::string> served_;
    Refused refused_;
    bool depthIsEvidence_ = false;
    bool depthNamed_ = false;
    bool loopNamed_ = false;
    std::size_t entryLimit_ = 0;
    std::size_t entries_ = 0;
    std::set<FileKey> seen_;
};

}  // namespace tarnwick
