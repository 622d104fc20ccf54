#pragma once

// The start-up files of one evaluation as the live host's readers take them: bounded, never
// blocking, never on a served mount, and every refusal an entry of its own.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/device.hpp"
#include "platform/linux/kernel/kernel_file.hpp"
#include "platform/linux/served_path_check.hpp"
#include "platform/linux/startup/folder_files.hpp"

namespace tarnwick {

// Reads the start-up files of one evaluation: each within its own limit, all of them within one
// budget, folders streamed entry by entry with no cap on their number. Whatever is not read whole
// becomes an entry that says why: an intruder cannot hide a command behind a limit.
class StartupFiles {
  public:
    // Each start-up file is read up to this size; a host's largest (a desktop's unit files,
    // a long crontab) stay far below.
    static constexpr std::size_t kConfigLimit = 1u << 20;

    // Where a refusal goes: the file as the host names it, and why it was not read whole.
    using Refusal = std::function<void(const std::string& shownAs, std::string reason)>;

    // Start-up entries: each refusal becomes an entry, and a folder's entries come out sorted.
    StartupFiles(std::vector<std::string> served, std::vector<PersistenceEntry>& entries)
        : served_(std::move(served)),
          entries_(&entries),
          refuse_([&entries](const std::string& shownAs, std::string reason) {
              PersistenceEntry entry;
              entry.file = shownAs;
              entry.notExamined = std::move(reason);
              entries.push_back(std::move(entry));
          }) {}
    // Any other configuration the host reads (PAM, sudoers, sshd): refusals go to the sink.
    StartupFiles(std::vector<std::string> served, Refusal refuse)
        : served_(std::move(served)), refuse_(std::move(refuse)) {}

    // The served mount the path is on or leads onto through its links, or empty.
    std::string servedMountOf(const std::filesystem::path& onDisk) {
        return served_.mountOf(onDisk.string());
    }

    void refuse(const std::string& shownAs, std::string reason) {
        refuse_(shownAs, std::move(reason));
    }

    std::optional<std::string> read(const std::filesystem::path& onDisk,
                                    const std::string& shownAs) {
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
    void eachFile(const std::filesystem::path& onDisk, const std::string& shownAs, File file,
                  Folder folder) {
        if (!servedMountOf(onDisk).empty()) {
            refuse(shownAs, std::string(kOnUserSpaceFileSystem));
            return;
        }
        const int fd =
            direct::open(onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        if (std::string refusal = hostFolderRefusal(fd); !refusal.empty()) {
            direct::close(fd);
            refuse(shownAs, std::move(refusal));
            return;
        }
        direct::FolderEntries dir(fd);
        const std::size_t first = entries_ ? entries_->size() : 0;
        while (const dirent* entry = dir.next()) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::filesystem::path path = onDisk / name;
            const std::string shown = shownAs + "/" + name;
            struct ::stat s {};
            if (direct::lstat(path.c_str(), &s) != 0) continue;
            if (S_ISLNK(s.st_mode)) {
                // systemd masks a unit with a link to /dev/null: nothing to read there.
                if (linkTarget(path) == "/dev/null") continue;
                if (!servedMountOf(path).empty()) {
                    refuse(shown, std::string(kOnUserSpaceFileSystem));
                    continue;
                }
                if (direct::stat(path.c_str(), &s) != 0) continue;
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
        if (!entries_) return;
        std::stable_sort(
            entries_->begin() + static_cast<std::ptrdiff_t>(first), entries_->end(),
            [](const PersistenceEntry& a, const PersistenceEntry& b) { return a.file < b.file; });
    }
    template <typename File>
    void eachFile(const std::filesystem::path& onDisk, const std::string& shownAs, File file) {
        eachFile(onDisk, shownAs, file,
                 [](const std::string&, const std::filesystem::path&, const std::string&) {});
    }

  private:
    // The whole of all start-up files read in one evaluation; a host's come to a few hundred
    // KiB, even with every unit of a desktop.
    static constexpr std::size_t kStartupBudget = 64u << 20;

    // By the kernel's own readlink: a preloaded library could otherwise mask a unit by saying
    // its link leads to /dev/null.
    static std::filesystem::path linkTarget(const std::filesystem::path& link) {
        const auto read = kernelLinkTarget(link);
        if (!read) return {};
        const std::filesystem::path target = *read;
        return target.is_absolute() ? target : link.parent_path() / target;
    }

    ServedPathCheck served_;
    std::vector<PersistenceEntry>* entries_ = nullptr;
    Refusal refuse_;
    std::set<FileKey> seen_;
    std::size_t spent_ = 0;
    bool budgetReported_ = false;
};

}  // namespace tarnwick
