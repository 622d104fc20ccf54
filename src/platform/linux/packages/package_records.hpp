#pragma once

// One package's part of dpkg's database as the package database keeps it, and the cache file that
// keeps every package's between runs: what was read from its lists, keyed by the identity of the
// files it came from, so that a later run reads again only the lists that changed.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/packages/digest_cache.hpp"

namespace tarnwick {

// The record's text views bytes that its owner keeps: the cache file's, mapped, or what this run
// read.
struct PackageRecord {
    std::string_view name;
    // PACKAGE.list, .md5sums and .conffiles as they were when read; all zero: not there.
    FileIdentity list, md5sums, conffiles;
    // The hashes (packagePathHash) of the listed paths that may be code, 8 bytes each in the
    // cache files' order (listedHash).
    std::string_view listed;
    // The recorded digests of the files that may be code, configuration files left out: a line
    // each, 32 lower-case hexadecimal digits, a blank and the absolute path.
    std::string_view digests;

    std::size_t listedCount() const { return listed.size() / 8; }
    std::uint64_t listedHash(std::size_t i) const;
};

// A path's 64-bit FNV-1a hash: the same in every run and every build, as a cache file needs.
std::uint64_t packagePathHash(std::string_view path);

// Calls visit(digest, path) for each line of a record's digests.
template <typename Visit>
void eachRecordedDigest(std::string_view digests, Visit visit) {
    constexpr std::size_t kHex = 32;
    while (!digests.empty()) {
        const std::size_t end = std::min(digests.find('\n'), digests.size());
        // A line too short for a digest and a path is no entry.
        if (end > kHex + 1)
            visit(digests.substr(0, kHex), digests.substr(kHex + 1, end - kHex - 1));
        digests.remove_prefix(std::min(end + 1, digests.size()));
    }
}

// The cache file's bytes: a header, then each record's name, identities, hashes and digests, every
// length before what it measures. Nothing when the bytes are not of this layout, or a length runs
// past them; the records view the bytes.
std::string packageRecordsBytes(const std::vector<PackageRecord>& records);
std::optional<std::vector<PackageRecord>> parsePackageRecords(std::string_view bytes);

}  // namespace tarnwick
