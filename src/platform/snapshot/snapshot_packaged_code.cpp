/*
 * Reads and writes the "packagedCode" dictionary: counts, plus lists of findings that share one
 * shape. A missing dictionary is kept apart from a check that found nothing, while missing keys
 * inside it become zero or empty lists. Malformed entries throw through Reader, so a caller gets a
 * complete result or an error.
 */
#include "platform/snapshot/snapshot_packaged_code.hpp"

#include <string_view>

#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick {
namespace {

using snapshot_reading::Reader;
using Finding = PackagedCodeIntegrity::Finding;

// A missing count is 0; a negative one is refused, so the counts that readPackagedCode takes from
// here start at zero or above.
std::int64_t count(const Reader& r, std::string_view key) {
    return r.field<std::int64_t>(key, 0, [](const Reader& c) {
        const std::int64_t n = c.integer();
        if (n < 0) c.fail("must not be negative");
        return n;
    });
}

// Only the path is required of an entry. A missing list gives an empty vector, and a missing
// package or detail an empty text.
std::vector<Finding> findings(const Reader& r, std::string_view key) {
    std::vector<Finding> out;
    const auto list = r.child(key);
    if (!list) return out;
    for (std::size_t i = 0; i < list->array().size(); ++i) {
        const Reader entry = list->at(i);
        entry.dictionary();
        const auto path = entry.child("path");
        if (!path) entry.fail("must give its path");
        out.push_back({path->text(), snapshot_reading::optionalText(entry, "package").value_or(""),
                       snapshot_reading::optionalText(entry, "detail").value_or("")});
    }
    return out;
}

// The package is written even when empty, the detail only when it has text; findings() reads both
// forms back to the same Finding.
Value findingsValue(const std::vector<Finding>& list) {
    Value::Array out;
    for (const auto& f : list) {
        Value entry = Value::dictionary(
            {{"path", Value::string(f.path)}, {"package", Value::string(f.package)}});
        if (!f.detail.empty()) entry.set("detail", Value::string(f.detail));
        out.push_back(std::move(entry));
    }
    return Value::array(std::move(out));
}

}  // namespace

std::optional<PackagedCodeIntegrity> readPackagedCode(const Reader& root) {
    const auto r = root.child("packagedCode");
    if (!r) return std::nullopt;
    r->dictionary();
    PackagedCodeIntegrity p;
    p.checked = count(*r, "checked");
    p.fromCache = count(*r, "fromCache");
    p.changed = findings(*r, "changed");
    p.missing = findings(*r, "missing");
    p.notVerified = findings(*r, "notVerified");
    p.notVerifiedCount = count(*r, "notVerifiedCount");
    p.cacheContradicted = findings(*r, "cacheContradicted");
    // The count may exceed the list but not fall below it. Three listed entries with no recorded
    // count give 0 < 3, so the count becomes 3; a recorded 50 with three entries stays 50.
    if (p.notVerifiedCount < static_cast<std::int64_t>(p.notVerified.size()))
        p.notVerifiedCount = static_cast<std::int64_t>(p.notVerified.size());
    return p;
}

Value packagedCodeValue(const PackagedCodeIntegrity& p) {
    Value value = Value::dictionary({{"checked", Value::integer(p.checked)},
                                     {"fromCache", Value::integer(p.fromCache)},
                                     {"changed", findingsValue(p.changed)},
                                     {"missing", findingsValue(p.missing)},
                                     {"notVerified", findingsValue(p.notVerified)},
                                     {"notVerifiedCount", Value::integer(p.notVerifiedCount)}});
    // Left out when empty, since findings() reads a missing key as an empty list.
    if (!p.cacheContradicted.empty())
        value.set("cacheContradicted", findingsValue(p.cacheContradicted));
    return value;
}

}  // namespace tarnwick
