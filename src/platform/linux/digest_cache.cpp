/*
 * Keeps file digests between runs in one binary file, a header followed by records of fixed size.
 * The first find or store loads it, and both mark the entries they touch as used. save does
 * nothing unless a store came before it, then writes a temporary file and renames it over the old
 * one, so that a reader meets either the old cache or the new one whole. A cache file that fails a
 * check on loading is logged and passed over, and lookups then miss as if there were none.
 */
#include "platform/linux/digest_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/format.hpp"
#include "foundation/log.hpp"

namespace tarnwick {
namespace {

// A file that starts otherwise is refused whole. A change to the record's fields needs a new
// header, or old records of the same size would be read with the wrong meaning.
constexpr std::string_view kHeader = "tarnwick-digests-1\n";
// Seven 64-bit numbers and the 16 digest bytes.
constexpr std::size_t kRecordSize = 7 * 8 + 16;
// A host with every Debian package installed lists under two million files; far more than any
// host's programs and libraries.
constexpr std::size_t kLargestCache = 64u << 20;
// Rounded down so that the header and a full set of records stay within the size load accepts:
// (67108864 - 19) / 72 gives 932067 records.
constexpr std::size_t kMostEntries = (kLargestCache - kHeader.size()) / kRecordSize;

void logRefusal(const std::filesystem::path& file, const std::string& why) {
    Log::write(format("digest cache %s ignored: %s", file.string(), why));
}

// Why a file or folder of the cache may not be trusted: only root may have written it.
std::string untrustedBecause(const struct ::stat& s, bool folder) {
    if (s.st_uid != 0) return format("owned by user %u, not root", s.st_uid);
    // A folder may be readable by others but not writable: 0755 passes, 0775 leaves 020 under the
    // mask and is refused. A file must match 0600 exactly, the set-id and sticky bits included.
    const unsigned mode = s.st_mode & 07777;
    if (folder && (mode & 022) != 0) return format("folder mode %04o lets others write", mode);
    if (!folder && mode != 0600) return format("mode %04o, not 0600", mode);
    return "";
}

void put(std::string& out, std::uint64_t value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

// Copied rather than cast, because records that start after a 19-byte header are not aligned for
// 64-bit reads. The caller makes sure that eight bytes follow the offset.
std::uint64_t take(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

}  // namespace

// The change time stands beside the modification time because a program can set the latter back,
// while the kernel moves the former whenever the file changes.
FileIdentity FileIdentity::of(const struct ::stat& s) {
    return {static_cast<std::uint64_t>(s.st_dev),
            static_cast<std::uint64_t>(s.st_ino),
            static_cast<std::int64_t>(s.st_size),
            s.st_mtim.tv_sec,
            s.st_mtim.tv_nsec,
            s.st_ctim.tv_sec,
            s.st_ctim.tv_nsec};
}

std::optional<std::vector<std::pair<FileIdentity, Md5>>> parseDigestCache(std::string_view bytes) {
    if (!bytes.starts_with(kHeader)) return std::nullopt;
    bytes.remove_prefix(kHeader.size());
    // A cut record refuses the whole file rather than losing its tail. A header with nothing after
    // it is a valid cache of no entries.
    if (bytes.size() % kRecordSize != 0 || bytes.size() / kRecordSize > kMostEntries)
        return std::nullopt;
    std::vector<std::pair<FileIdentity, Md5>> entries(bytes.size() / kRecordSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = i * kRecordSize;
        auto& [identity, digest] = entries[i];
        identity.device = take(bytes, at);
        identity.inode = take(bytes, at + 8);
        identity.size = static_cast<std::int64_t>(take(bytes, at + 16));
        identity.modifiedSeconds = static_cast<std::int64_t>(take(bytes, at + 24));
        identity.modifiedNanoseconds = static_cast<std::int64_t>(take(bytes, at + 32));
        identity.changedSeconds = static_cast<std::int64_t>(take(bytes, at + 40));
        identity.changedNanoseconds = static_cast<std::int64_t>(take(bytes, at + 48));
        std::memcpy(digest.data(), bytes.data() + at + 56, digest.size());
    }
    return entries;
}

// Writes the fields in the order parseDigestCache takes them, in the machine's own byte order; the
// two must change together.
std::string digestCacheBytes(const std::vector<std::pair<FileIdentity, Md5>>& entries) {
    std::string out(kHeader);
    out.reserve(kHeader.size() + entries.size() * kRecordSize);
    for (const auto& [identity, digest] : entries) {
        put(out, identity.device);
        put(out, identity.inode);
        put(out, static_cast<std::uint64_t>(identity.size));
        put(out, static_cast<std::uint64_t>(identity.modifiedSeconds));
        put(out, static_cast<std::uint64_t>(identity.modifiedNanoseconds));
        put(out, static_cast<std::uint64_t>(identity.changedSeconds));
        put(out, static_cast<std::uint64_t>(identity.changedNanoseconds));
        out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    return out;
}

DigestCache::DigestCache(std::filesystem::path file) : file_(std::move(file)) {}

void DigestCache::load() {
    // Set before anything can fail, so that a missing or refused file is not tried again at each
    // lookup.
    loaded_ = true;
    // O_NOFOLLOW makes a link in the file's place an error, and O_NONBLOCK keeps a FIFO there from
    // holding up the open.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        // No cache yet is the first run's state; anything else is worth a line.
        if (errno != ENOENT) logRefusal(file_, std::strerror(errno));
        return;
    }
    struct ::stat s {};
    std::string problem;
    // Asked of the open descriptor, not of the path, so the file that is judged is the file that
    // is read.
    if (::fstat(fd, &s) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(s.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<std::uint64_t>(s.st_size) > kLargestCache) {
        problem = "larger than " + std::to_string(kLargestCache >> 20) + " MiB";
    } else {
        problem = untrustedBecause(s, false);
    }
    std::string bytes;
    if (problem.empty()) {
        bytes.resize(static_cast<std::size_t>(s.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // A file that shrank after fstat ends the loop early and is refused; bytes added since
        // then are not read.
        if (done != bytes.size()) problem = "cannot be read whole";
    }
    ::close(fd);
    if (!problem.empty()) return logRefusal(file_, problem);
    const auto entries = parseDigestCache(bytes);
    if (!entries) return logRefusal(file_, "not a digest cache of this version");
    for (const auto& [identity, digest] : *entries)
        entries_[identity].digest = digest;
}

std::optional<Md5> DigestCache::find(const FileIdentity& identity) {
    if (!loaded_) load();
    const auto it = entries_.find(identity);
    if (it == entries_.end()) return std::nullopt;
    // Puts the entry ahead of unused ones when save has to choose. It does not set changed_, so a
    // run of hits alone writes nothing.
    it->second.used = true;
    return it->second.digest;
}

void DigestCache::store(const FileIdentity& identity, const Md5& digest) {
    if (!loaded_) load();
    entries_[identity] = {digest, true};
    changed_ = true;
}

void DigestCache::save() {
    if (!changed_) return;
    // Cleared before the attempt: a save that fails is not repeated until another store.
    changed_ = false;
    // Only root can keep a cache that root's later runs may trust.
    if (::geteuid() != 0) return;
    const auto folder = file_.parent_path();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return logRefusal(file_, "cannot make its folder: " + std::string(std::strerror(errno)));
    struct ::stat s {};
    // lstat, so that a link to a folder is refused even where mkdir reported that the name exists.
    if (::lstat(folder.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        return logRefusal(file_, "its folder is not a folder");
    if (const auto problem = untrustedBecause(s, true); !problem.empty())
        return logRefusal(file_, problem);
    std::vector<std::pair<FileIdentity, Md5>> kept;
    // Used entries go first and the others fill what room is left: with 932000 used and 100
    // unused, 67 of the unused are kept.
    for (const bool used : {true, false}) {
        for (const auto& [identity, entry] : entries_) {
            if (entry.used == used && kept.size() < kMostEntries)
                kept.emplace_back(identity, entry.digest);
        }
    }
    const std::string bytes = digestCacheBytes(kept);
    // Made in the cache's own folder because rename cannot move a file to another file system.
    std::string temporary = (folder / ".digests.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return logRefusal(file_, "cannot be written: " + std::string(std::strerror(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool complete = done == bytes.size() && ::fchmod(fd, 0600) == 0;
    // A write error may be reported only at close, so its result counts before the rename replaces
    // the old cache.
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        logRefusal(file_, "cannot be written: " + std::string(std::strerror(errno)));
    }
}

}  // namespace tarnwick
