#include "platform/linux/packages/package_database.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/format.hpp"
#include "foundation/log.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"
#include "platform/linux/packages/root_cache_file.hpp"
#include "platform/linux/text_scan.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// A Debian host lists a few hundred thousand files in a few thousand packages (this machine: 140
// thousand in 8 MiB, digests of 110 thousand in 11 MiB); the bounds leave room for the largest
// desktops and stop a database that is not what it claims from costing more.
constexpr std::size_t kListFileLimit = 16u << 20;
constexpr std::size_t kAllListsLimit = 256u << 20;
constexpr std::size_t kPackageLimit = 100000;
constexpr std::string_view kCacheName = "package cache";

// A package's files in dpkg's folder, each identity all zero where the file is not there.
struct PackageFiles {
    FileIdentity list, md5sums, conffiles;
};

bool there(const FileIdentity& identity) {
    return identity != FileIdentity{};
}

// What one package's lists hold: the hashes of the listed paths and the digests of the files that
// may be code, its configuration files left out (PackageRecord's layout).
struct PackageText {
    std::string listed, digests;
};

// Reads one package's lists. Whether every list there was read; a digest list that was not gives
// its reason to notRead.
bool readPackage(const fs::path& info, const PackageRecord& record, PackageText& read,
                 std::string& notRead, std::size_t& listsRead) {
    std::string text, reason;
    bool whole = true;
    const auto readList = [&](const FileIdentity& identity, const char* kind) {
        if (!there(identity)) return false;
        if (readHostFileInto(info / (std::string(record.name) + kind), kListFileLimit, text,
                             reason)) {
            ++listsRead;
            return true;
        }
        whole = false;
        return false;
    };
    if (readList(record.list, ".list")) {
        for (const std::string_view path : linux_text::listedPaths(text)) {
            if (linux_text::mayBeCode(path)) putNumber(read.listed, packagePathHash(path));
        }
    }
    // Sorted: each of the package's digest lines is looked up in it.
    std::vector<std::string> conffiles;
    if (readList(record.conffiles, ".conffiles")) {
        for (const std::string_view path : linux_text::conffilePaths(text))
            conffiles.emplace_back(path);
        std::sort(conffiles.begin(), conffiles.end());
    }
    if (!readList(record.md5sums, ".md5sums")) {
        notRead = reason;
        return whole;
    }
    std::string path = "/";
    linux_text::eachLine(text, [&](std::string_view line) {
        const auto entry = linux_text::splitDigestLine(line);
        if (!entry) return;
        path.resize(1);
        path += entry->name;
        if (!linux_text::mayBeCode(path) || !linux_text::isMd5Digest(entry->digest) ||
            std::binary_search(conffiles.begin(), conffiles.end(), path))
            return;
        for (const char c : entry->digest)
            read.digests += c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
        read.digests += ' ';
        read.digests += path;
        read.digests += '\n';
    });
    return whole;
}

// Every package with a list in dpkg's folder, by name, its files stat'ed where they stand (links
// followed, as they are read).
std::map<std::string, PackageFiles> packagesPresent(const fs::path& info, std::string& refusal) {
    std::map<std::string, PackageFiles> present;
    direct::FolderEntries dir(
        direct::open(info.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!dir.isOpen()) return present;
    refusal = hostFolderRefusal(dir.fd());
    struct Entry {
        std::string name;
        FileIdentity PackageFiles::*file;
        std::optional<FileIdentity> identity;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = refusal.empty() ? dir.next() : nullptr) {
        const std::string_view name = entry->d_name;
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0) continue;
        const std::string_view kind = name.substr(dot + 1);
        FileIdentity PackageFiles::*file = kind == "list"        ? &PackageFiles::list
                                           : kind == "md5sums"   ? &PackageFiles::md5sums
                                           : kind == "conffiles" ? &PackageFiles::conffiles
                                                                 : nullptr;
        if (file) entries.push_back({std::string(name), file, std::nullopt});
    }
    // Thousands of stat calls, most of a refresh when little changed: on every processor.
    forRangesInParallel(entries.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            struct ::stat s {};
            if (direct::fstatat(dir.fd(), entries[i].name.c_str(), &s, 0) == 0)
                entries[i].identity = FileIdentity::of(s);
        }
    });
    for (const auto& [name, file, identity] : entries) {
        if (identity) present[name.substr(0, name.rfind('.'))].*file = *identity;
    }
    return present;
}

// Sorts by hash, ties in the order given: a radix sort of 11 bits a pass (its counts stay in the
// processor's cache), linear in the hundred thousand listed paths of a desktop, where a comparison
// sort took most of a refresh's own time.
void sortByHash(std::vector<std::pair<std::uint64_t, std::uint32_t>>& index) {
    constexpr unsigned kBits = 11;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(index.size());
    std::vector<std::size_t> starts(std::size_t{1} << kBits);
    for (unsigned shift = 0; shift < 64; shift += kBits) {
        const auto digit = [&](const auto& entry) {
            return static_cast<std::size_t>((entry.first >> shift) & ((1u << kBits) - 1));
        };
        std::fill(starts.begin(), starts.end(), 0);
        for (const auto& entry : index)
            ++starts[digit(entry)];
        std::size_t start = 0;
        for (std::size_t& count : starts)
            start += std::exchange(count, start);
        for (const auto& entry : index)
            sorted[starts[digit(entry)]++] = entry;
        index.swap(sorted);
    }
}

std::vector<PackageRecord> cachedRecords(const std::optional<CacheBytes>& bytes,
                                         const fs::path& file) {
    if (!bytes) return {};
    auto records = parsePackageRecords(bytes->view());
    if (!records) {
        logCacheRefusal(kCacheName, file, "not a package cache of this version");
        return {};
    }
    std::sort(records->begin(), records->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return std::move(*records);
}

}  // namespace

DebianPackageDatabase::DebianPackageDatabase(fs::path dpkgFolder, std::optional<fs::path> cacheFile,
                                             ServedMountTest onServedMount)
    : info_(std::move(dpkgFolder) / "info"),
      cacheFile_(std::move(cacheFile)),
      onServedMount_(std::move(onServedMount)) {}

bool DebianPackageDatabase::available() {
    // Asked for every path looked up: the folder is looked for once per run. On a served mount
    // it is there, unread: its lists are named as not read.
    if (!available_) {
        std::error_code error;
        available_ =
            (onServedMount_ && onServedMount_(info_.string())) || fs::is_directory(info_, error);
    }
    return *available_;
}

void DebianPackageDatabase::refresh() {
    fresh_ = true;
    std::string refusal;
    std::map<std::string, PackageFiles> present;
    if (onServedMount_ && onServedMount_(info_.string())) {
        refusal = kOnUserSpaceFileSystem;
    } else {
        present = packagesPresent(info_, refusal);
    }
    if (!refusal.empty()) unread_.push_back({"", info_.string(), refusal});
    if (cacheFile_) cacheBytes_ = readRootCacheFile(*cacheFile_, kCacheName, kAllListsLimit);
    auto cached =
        cacheFile_ ? cachedRecords(cacheBytes_, *cacheFile_) : std::vector<PackageRecord>{};
    std::vector<bool> whole;
    std::size_t reused = 0;
    std::uint64_t bytes = 0;
    for (const auto& [name, files] : present) {
        const std::string md5sums = (info_ / (name + ".md5sums")).string();
        // Sizes as stat gives them, which a sparse file makes as large as it likes: the sum stops
        // past the bound instead of wrapping round below it.
        constexpr auto kPast = static_cast<std::int64_t>(kAllListsLimit) + 1;
        for (const std::int64_t size : {files.list.size, files.md5sums.size}) {
            const auto counted =
                static_cast<std::uint64_t>(std::clamp<std::int64_t>(size, 0, kPast));
            bytes = std::min(bytes + counted, static_cast<std::uint64_t>(kPast));
        }
        if (records_.size() >= kPackageLimit || bytes > kAllListsLimit) {
            if (there(files.md5sums)) {
                unread_.push_back(
                    {name, md5sums,
                     records_.size() >= kPackageLimit
                         ? format("past %zu packages", kPackageLimit)
                         : "past " + sizeLimitText(kAllListsLimit) + " of package lists in all"});
            }
            continue;
        }
        const auto old =
            std::lower_bound(cached.begin(), cached.end(), name,
                             [](const auto& r, const std::string& n) { return r.name < n; });
        if (old != cached.end() && old->name == name && old->list == files.list &&
            old->md5sums == files.md5sums && old->conffiles == files.conffiles) {
            records_.push_back(*old);
            whole.push_back(true);
            ++reused;
            continue;
        }
        PackageRecord record{owned_.emplace_back(name), files.list, files.md5sums,
                             files.conffiles,           {},         {}};
        PackageText text;
        std::string notRead;
        whole.push_back(readPackage(info_, record, text, notRead, listsRead_));
        if (!notRead.empty()) unread_.push_back({name, md5sums, notRead});
        record.listed = owned_.emplace_back(std::move(text.listed));
        record.digests = owned_.emplace_back(std::move(text.digests));
        records_.push_back(record);
    }
    std::size_t listed = 0;
    for (const auto& record : records_)
        listed += record.listedCount();
    index_.reserve(listed);
    for (std::uint32_t i = 0; i < records_.size(); ++i) {
        for (std::size_t h = 0; h < records_[i].listedCount(); ++h)
            index_.emplace_back(records_[i].listedHash(h), i);
    }
    sortByHash(index_);
    // Kept only what was read whole: a list that could not be read is tried again next time.
    if (cacheFile_ && (reused != records_.size() || reused != cached.size())) {
        std::vector<PackageRecord> kept;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (whole[i]) kept.push_back(records_[i]);
        }
        writeRootCacheFile(*cacheFile_, kCacheName, packageRecordsBytes(kept));
    }
}

void DebianPackageDatabase::evaluationEnded() {
    // The inspector lives on for hours: what an evaluation read is let go, and read as it is
    // then by the next. Each is replaced by a new, empty one: "= {}" would empty it and keep its
    // capacity, a megabyte for the index alone.
    fresh_ = false;
    records_ = decltype(records_)();
    unread_ = decltype(unread_)();
    diverted_ = decltype(diverted_)();
    index_ = decltype(index_)();
    owned_ = decltype(owned_)();
    cacheBytes_.reset();
}

const PackageRecord* DebianPackageDatabase::record(const std::string& name) const {
    const auto it =
        std::lower_bound(records_.begin(), records_.end(), name,
                         [](const auto& r, const std::string& n) { return r.name < n; });
    return it != records_.end() && it->name == name ? &*it : nullptr;
}

std::vector<std::string> DebianPackageDatabase::packagesOf(const std::string& path) {
    if (!fresh_) refresh();
    std::vector<std::string> found;
    const std::uint64_t hash = packagePathHash(path);
    auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(hash, 0u));
    for (; it != index_.end() && it->first == hash; ++it)
        found.emplace_back(records_[it->second].name);
    return found;
}

std::optional<std::string> DebianPackageDatabase::recordedDigest(const std::string& package,
                                                                 const std::string& path) {
    if (!fresh_) refresh();
    const PackageRecord* found = record(package);
    std::optional<std::string> digest;
    if (!found) return digest;
    eachRecordedDigest(found->digests, [&](std::string_view recorded, std::string_view listed) {
        if (!digest && listed == path) digest = std::string(recorded);
    });
    return digest;
}

std::optional<std::int64_t> DebianPackageDatabase::listsWritten(const std::string& package) {
    if (!fresh_) refresh();
    const PackageRecord* found = record(package);
    if (!found) return std::nullopt;
    return std::max({found->list.changedSeconds, found->md5sums.changedSeconds,
                     found->conffiles.changedSeconds});
}

void DebianPackageDatabase::forEachRecordedFile(
    const std::function<void(const RecordedFile&)>& visit, const NotRead& notRead) {
    if (!fresh_) refresh();
    for (const auto& [package, list, reason] : unread_)
        notRead(package, list, reason);
    // A diverted path holds the diverting package's file; the others' stands at the new name.
    const std::string diversionText =
        readBoundedFileOrNothing(info_.parent_path() / "diversions", kListFileLimit).value_or("");
    diverted_.clear();
    for (const auto& d : linux_text::diversions(diversionText))
        diverted_[std::string(d.from)] = {std::string(d.to), std::string(d.package)};
    for (const auto& record : records_) {
        // The architecture qualifier ("libc6:amd64") is not part of a diverting package's name.
        const std::string_view bareName =
            std::string_view(record.name).substr(0, record.name.find(':'));
        eachRecordedDigest(record.digests, [&](std::string_view digest, std::string_view path) {
            const auto diversion = diverted_.find(path);
            const bool away = diversion != diverted_.end() && diversion->second.second != bareName;
            visit(RecordedFile{record.name, away ? diversion->second.first : path, digest});
        });
    }
}

}  // namespace tarnwick
