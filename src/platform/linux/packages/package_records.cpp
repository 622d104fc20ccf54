/*
 * Turns package records into the bytes of a cache file and back again. The writer puts each length
 * before its text, and the parser takes the pieces through Taker in that same order, so the two
 * must change together. Parsed records are views into the bytes given, which must outlive them.
 */
#include "platform/linux/packages/package_records.hpp"

#include "platform/linux/packages/root_cache_file.hpp"

namespace tarnwick {
namespace {

// Compared before anything is taken: a change of layout needs a new header, or files in the old
// layout would be parsed by the new rules.
constexpr std::string_view kHeader = "tarnwick-packages-1\n";

// Takes from the front of the bytes; once something asked for is not there, every later take
// gives nothing and ok() says so.
class Taker {
  public:
    explicit Taker(std::string_view bytes) : rest_(bytes) {}

    std::uint64_t number() {
        if (rest_.size() < 8) return fail(), 0;
        const std::uint64_t value = takeNumber(rest_, 0);
        rest_.remove_prefix(8);
        return value;
    }
    std::string_view bytes(std::uint64_t length) {
        if (length > rest_.size()) return fail(), std::string_view();
        const std::string_view taken = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return taken;
    }
    FileIdentity identity() {
        if (rest_.size() < kIdentitySize) return fail(), FileIdentity{};
        const FileIdentity taken = takeIdentity(rest_, 0);
        rest_.remove_prefix(kIdentitySize);
        return taken;
    }
    // How many items of itemSize bytes follow, when that many can.
    std::optional<std::uint64_t> count(std::uint64_t itemSize) {
        const std::uint64_t n = number();
        // Dividing avoids the overflow that n * itemSize could cause: with 95 bytes left and items
        // of 10, at most 9 pass. This also bounds what the parser allocates for a count read from
        // the file.
        if (!ok_ || n > rest_.size() / itemSize) return fail(), std::nullopt;
        return n;
    }
    bool ok() const { return ok_; }
    bool done() const { return rest_.empty(); }

  private:
    void fail() {
        ok_ = false;
        // With nothing left, later takes fail their size checks. done() is then true as well, so
        // it means success only together with ok().
        rest_ = {};
    }

    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace

std::uint64_t packagePathHash(std::string_view path) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : path) {
        // Where char is signed, a byte above 0x7f would otherwise be sign-extended and alter the
        // upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::uint64_t PackageRecord::listedHash(std::size_t i) const {
    // The index must be below listedCount(), as nothing here checks it; index 2 reads bytes 16 to
    // 23.
    return takeNumber(listed, 8 * i);
}

std::string packageRecordsBytes(const std::vector<PackageRecord>& records) {
    std::string out(kHeader);
    putNumber(out, records.size());
    for (const auto& record : records) {
        putNumber(out, record.name.size());
        out += record.name;
        for (const auto* identity : {&record.list, &record.md5sums, &record.conffiles})
            putIdentity(out, *identity);
        // Whole hashes only, since the parser refuses other lengths: 20 bytes count as 2 hashes,
        // and 16 are written.
        const std::size_t whole = record.listedCount() * 8;
        putNumber(out, whole);
        out += record.listed.substr(0, whole);
        putNumber(out, record.digests.size());
        out += record.digests;
    }
    return out;
}

std::optional<std::vector<PackageRecord>> parsePackageRecords(std::string_view bytes) {
    if (!bytes.starts_with(kHeader)) return std::nullopt;
    Taker take(bytes.substr(kHeader.size()));
    // A record takes at least its three lengths and three identities.
    const auto packages = take.count(3 * 8 + 3 * kIdentitySize);
    if (!packages) return std::nullopt;
    std::vector<PackageRecord> records(*packages);
    for (auto& record : records) {
        record.name = take.bytes(take.number());
        record.list = take.identity();
        record.md5sums = take.identity();
        record.conffiles = take.identity();
        record.listed = take.bytes(take.number());
        record.digests = take.bytes(take.number());
        if (!take.ok() || record.listed.size() % 8 != 0) return std::nullopt;
    }
    // Bytes left after the last record mean another layout. A count of zero with nothing after it
    // gives an empty list, not a refusal.
    if (!take.done()) return std::nullopt;
    return records;
}

}  // namespace tarnwick
