/*
 * Keeps MD5 digests of files between runs, keyed by the identity stat gives a file, in one file of
 * a header and fixed-size records. The first find or store loads that file into a vector sorted by
 * identity and searched by bisection; digests of identities it lacks go into a separate map. save
 * merges both into a new file image, and close drops the memory copy once the file holds it, so
 * the next lookup loads again. Loading must come before storing, or save would replace the file
 * without its earlier entries.
 */
#include "platform/linux/packages/digest_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/format.hpp"
#include "foundation/log.hpp"
#include "platform/linux/packages/root_cache_file.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kHeader = "tarnwick-digests-1\n";
// An identity and the 16 digest bytes.
constexpr std::size_t kRecordSize = kIdentitySize + 16;
// A host with every Debian package installed lists under two million files; far more than any
// host's programs and libraries.
constexpr std::size_t kLargestCache = 64u << 20;
// 56 identity bytes and 16 digest bytes make a record of 72, so the 19 header bytes leave room for
// (67108864 - 19) / 72 = 932067 records. Rounding down keeps a full file within the limit that
// load passes.
constexpr std::size_t kMostEntries = (kLargestCache - kHeader.size()) / kRecordSize;

constexpr std::string_view kWhat = "digest cache";

}  // namespace

FileIdentity FileIdentity::of(const struct ::stat& s) {
    return {static_cast<std::uint64_t>(s.st_dev),
            static_cast<std::uint64_t>(s.st_ino),
            static_cast<std::int64_t>(s.st_size),
            s.st_mtim.tv_sec,
            s.st_mtim.tv_nsec,
            s.st_ctim.tv_sec,
            s.st_ctim.tv_nsec};
}

// takeIdentity reads the numbers back by position, so both must keep this order. The casts to
// unsigned and back leave negative times unchanged.
void putIdentity(std::string& out, const FileIdentity& identity) {
    for (const std::uint64_t value :
         {identity.device, identity.inode, static_cast<std::uint64_t>(identity.size),
          static_cast<std::uint64_t>(identity.modifiedSeconds),
          static_cast<std::uint64_t>(identity.modifiedNanoseconds),
          static_cast<std::uint64_t>(identity.changedSeconds),
          static_cast<std::uint64_t>(identity.changedNanoseconds)})
        putNumber(out, value);
}

FileIdentity takeIdentity(std::string_view bytes, std::size_t at) {
    return {takeNumber(bytes, at),
            takeNumber(bytes, at + 8),
            static_cast<std::int64_t>(takeNumber(bytes, at + 16)),
            static_cast<std::int64_t>(takeNumber(bytes, at + 24)),
            static_cast<std::int64_t>(takeNumber(bytes, at + 32)),
            static_cast<std::int64_t>(takeNumber(bytes, at + 40)),
            static_cast<std::int64_t>(takeNumber(bytes, at + 48))};
}

std::optional<std::vector<std::pair<FileIdentity, Md5>>> parseDigestCache(std::string_view bytes) {
    if (!bytes.starts_with(kHeader)) return std::nullopt;
    bytes.remove_prefix(kHeader.size());
    // A torn record refuses the whole text: 144 bytes give two entries, 145 give nothing. A header
    // alone is valid and gives an empty list.
    if (bytes.size() % kRecordSize != 0 || bytes.size() / kRecordSize > kMostEntries)
        return std::nullopt;
    std::vector<std::pair<FileIdentity, Md5>> entries(bytes.size() / kRecordSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = i * kRecordSize;
        auto& [identity, digest] = entries[i];
        identity = takeIdentity(bytes, at);
        std::memcpy(digest.data(), bytes.data() + at + kIdentitySize, digest.size());
    }
    return entries;
}

std::string digestCacheBytes(const std::vector<std::pair<FileIdentity, Md5>>& entries) {
    std::string out(kHeader);
    out.reserve(kHeader.size() + entries.size() * kRecordSize);
    for (const auto& [identity, digest] : entries) {
        putIdentity(out, identity);
        out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    return out;
}

DigestCache::DigestCache(std::filesystem::path file) : file_(std::move(file)) {}

void DigestCache::load() {
    // Set before reading, so that a missing or refused file is not tried again at each lookup.
    loaded_ = true;
    const auto bytes = readRootCacheFile(file_, kWhat, kLargestCache);
    if (!bytes) return;
    const auto entries = parseDigestCache(bytes->view());
    if (!entries) {
        logCacheRefusal(kWhat, file_, "not a digest cache of this version");
        return;
    }
    entries_.reserve(entries->size());
    for (const auto& [identity, digest] : *entries)
        entries_.push_back({identity, digest, false});
    // Written sorted: sorted again only when another writer's order differs.
    const auto byIdentity = [](const Entry& a, const Entry& b) { return a.identity < b.identity; };
    if (!std::is_sorted(entries_.begin(), entries_.end(), byIdentity))
        std::sort(entries_.begin(), entries_.end(), byIdentity);
}

// Bisects entries_, so it depends on the order load establishes. Whoever writes through the
// pointer must leave an equal identity, as store does.
DigestCache::Entry* DigestCache::entryOf(const FileIdentity& identity) {
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), identity,
        [](const Entry& entry, const FileIdentity& wanted) { return entry.identity < wanted; });
    return it != entries_.end() && it->identity == identity ? &*it : nullptr;
}

const Md5* DigestCache::find(const FileIdentity& identity) {
    if (!loaded_) load();
    if (Entry* entry = entryOf(identity)) {
        // Marks the entry for save, which drops unused ones first when the file is full.
        entry->used = true;
        return &entry->digest;
    }
    const auto it = learnt_.find(identity);
    return it != learnt_.end() ? &it->second : nullptr;
}

void DigestCache::store(const FileIdentity& identity, const Md5& digest) {
    if (!loaded_) load();
    if (Entry* entry = entryOf(identity)) {
        *entry = {identity, digest, true};
    } else {
        // Reached when entries_ lacks the identity, so none stands in both tables.
        learnt_[identity] = digest;
    }
    changed_ = true;
}

bool DigestCache::save() {
    if (!changed_) return !unsaved_;
    // Cleared before the write: after a failure, save returns false without writing again until
    // another store.
    changed_ = false;
    // The entries this run used first, so that a full file keeps them; written in the order of
    // their identities, the order a later run looks them up in.
    std::vector<std::pair<FileIdentity, Md5>> kept(learnt_.begin(), learnt_.end());
    kept.resize(std::min(kept.size(), kMostEntries));
    // Two passes over entries_: with 100 digests learnt, 931967 places are left, filled by used
    // entries and then by unused ones.
    for (const bool used : {true, false}) {
        for (const auto& entry : entries_) {
            if (entry.used == used && kept.size() < kMostEntries)
                kept.emplace_back(entry.identity, entry.digest);
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    unsaved_ = !writeRootCacheFile(file_, kWhat, digestCacheBytes(kept));
    return !unsaved_;
}

bool DigestCache::close() {
    // What the file cannot hold (another user's run, a folder root does not own) stays here; a
    // file that gave nothing is not asked again, or its refusal would be logged every evaluation.
    if (!save() || (entries_.empty() && learnt_.empty())) return false;
    // Assigning an empty vector gives the memory back, which clear() would not.
    entries_ = decltype(entries_)();
    learnt_ = decltype(learnt_)();
    loaded_ = false;
    return true;
}

}  // namespace tarnwick
