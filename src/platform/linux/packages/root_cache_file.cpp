/*
 * Reads and writes small files whole, refusing those that someone other than root could have
 * changed. Reading opens the folder, judges it, opens the file relative to it, then judges and
 * reads the file through one descriptor, so a path replaced in between cannot swap what was
 * judged. Writing judges the folder by the same rule, fills a temporary file there and renames it
 * into place. Refusals go to the log, and the caller simply has no cache.
 */
#include "platform/linux/packages/root_cache_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/format.hpp"
#include "foundation/log.hpp"

namespace tarnwick {
namespace {

// Why a file or folder of the cache may not be trusted: only root may have written it.
std::string untrustedBecause(const struct ::stat& s, bool folder) {
    if (s.st_uid != 0)
        return format("%sowned by user %u, not root", folder ? "folder " : "", s.st_uid);
    // The mask keeps the set-id and sticky bits, so a file of mode 04600 is refused too. A folder
    // needs only to deny writing to group and others: 0755 passes, while 0775 & 022 leaves 020 and
    // fails.
    const unsigned mode = s.st_mode & 07777;
    if (folder && (mode & 022) != 0) return format("folder mode %04o lets others write", mode);
    if (!folder && mode != 0600) return format("mode %04o, not 0600", mode);
    return "";
}

}  // namespace

void logCacheRefusal(std::string_view what, const std::filesystem::path& file,
                     const std::string& why) {
    Log::write(format("%s %s ignored: %s", std::string(what), file.string(), why));
}

void putNumber(std::string& out, std::uint64_t value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

std::optional<CacheBytes> CacheBytes::read(int fd, std::size_t size, std::string& problem) {
    CacheBytes bytes;
    // Left uninitialised, because the object is returned only once the loop has filled every byte.
    bytes.data_ = std::make_unique_for_overwrite<char[]>(size);
    bytes.size_ = size;
    for (std::size_t done = 0; done < size;) {
        // A read may give fewer bytes than asked, so each goes on at done; pread takes that offset
        // itself and leaves the descriptor's position alone.
        const ssize_t n =
            ::pread(fd, bytes.data_.get() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = "cannot be read: " + std::string(std::strerror(errno));
            return std::nullopt;
        }
        // End of file before size bytes: the file shrank after its size was taken. A size of 0
        // never enters the loop and gives an empty view.
        if (n == 0) {
            problem = "ended while it was read";
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::optional<CacheBytes> readRootCacheFile(const std::filesystem::path& file,
                                            std::string_view what, std::size_t limit) {
    const int folder = ::open(file.parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (folder < 0) {
        // No folder yet is the first run's state; a link or a file in its place is refused.
        if (errno == ELOOP || errno == ENOTDIR) {
            logCacheRefusal(what, file, "its folder is a symbolic link or not a folder");
        } else if (errno != ENOENT) {
            logCacheRefusal(what, file, "its folder: " + std::string(std::strerror(errno)));
        }
        return std::nullopt;
    }
    struct ::stat s {};
    // Empty means no objection so far. Each later step runs only while it is empty, and whatever
    // fills it is logged once at the end.
    std::string problem;
    if (::fstat(folder, &s) != 0) {
        problem = "its folder: " + std::string(std::strerror(errno));
    } else {
        problem = untrustedBecause(s, true);
    }
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the regular-file
    // check below then refuses it.
    const int fd = problem.empty() ? ::openat(folder, file.filename().c_str(),
                                              O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)
                                   : -1;
    // Saved before close, which may change errno. It has meaning only when openat was really
    // called, hence the test of problem beside it.
    const int openError = errno;
    ::close(folder);
    if (problem.empty() && fd < 0) {
        // No cache yet is the first run's state; anything else is worth a line.
        if (openError != ENOENT) logCacheRefusal(what, file, std::strerror(openError));
        return std::nullopt;
    }
    std::optional<CacheBytes> bytes;
    if (problem.empty()) {
        if (::fstat(fd, &s) != 0) {
            problem = std::strerror(errno);
        } else if (!S_ISREG(s.st_mode)) {
            // A file of exactly limit bytes is accepted. The size is judged before the buffer is
            // allocated, so a huge file costs no memory.
            problem = "not a regular file";
        } else if (static_cast<std::uint64_t>(s.st_size) > limit) {
            problem = "larger than " + std::to_string(limit >> 20) + " MiB";
        } else {
            problem = untrustedBecause(s, false);
        }
        if (problem.empty())
            bytes = CacheBytes::read(fd, static_cast<std::size_t>(s.st_size), problem);
        ::close(fd);
    }
    if (!problem.empty()) {
        logCacheRefusal(what, file, problem);
        return std::nullopt;
    }
    return bytes;
}

bool writeRootCacheFile(const std::filesystem::path& file, std::string_view what,
                        std::string_view bytes) {
    // Only root can keep a cache that root's later runs may trust.
    if (::geteuid() != 0) return false;
    const auto folder = file.parent_path();
    const auto refused = [&](const std::string& why) {
        logCacheRefusal(what, file, why);
        return false;
    };
    // Makes only the last folder of the path; its parent must exist. EEXIST may also stand for a
    // file or a link, which the lstat below tells apart, as it does not follow links.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refused("cannot make its folder: " + std::string(std::strerror(errno)));
    struct ::stat s {};
    if (::lstat(folder.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        return refused("its folder is not a folder");
    if (const auto problem = untrustedBecause(s, true); !problem.empty()) return refused(problem);
    const std::string name = file.filename().string();
    // The temporary file lies in the same folder because rename cannot cross file systems. Readers
    // thus find either the old file or the complete new one. mkstemp replaces the X's in this
    // string, which the rename and unlink below then use.
    std::string temporary = (folder / ("." + name + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return refused("cannot be written: " + std::string(std::strerror(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Sets the exact mode that the reader demands, and only once all bytes are written.
    const bool complete = done == bytes.size() && ::fchmod(fd, 0600) == 0;
    // Closed whether or not the writing succeeded, and the result counts, since some file systems
    // report a failed write only here.
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        // The reason is put together before unlink, which could overwrite errno.
        const std::string why = "cannot be written: " + std::string(std::strerror(errno));
        ::unlink(temporary.c_str());
        return refused(why);
    }
    return true;
}

}  // namespace tarnwick
