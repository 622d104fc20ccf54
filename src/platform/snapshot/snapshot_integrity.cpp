#include "platform/snapshot/snapshot_integrity.hpp"

#include <string_view>
#include <utility>

namespace tarnwick {
namespace {

using namespace snapshot_reading;
using Origin = Provenance::Origin;
using Check = Provenance::Check;

constexpr std::pair<Origin, std::string_view> kOrigins[] = {
    {Origin::Package, "package"},
    {Origin::NoPackage, "noPackage"},
    {Origin::NoPackageDatabase, "noPackageDatabase"},
    {Origin::Deleted, "deleted"},
    {Origin::MemoryOnly, "memoryOnly"},
    {Origin::OtherRoot, "otherRoot"},
    {Origin::Unreadable, "unreadable"},
};
constexpr std::pair<Check, std::string_view> kChecks[] = {{Check::Verified, "verified"},
                                                          {Check::Modified, "modified"},
                                                          {Check::NotVerified, "notVerified"}};

}  // namespace

Provenance readProvenance(const Reader& r) {
    r.dictionary();
    Provenance p;
    const auto origin = r.child("origin");
    if (!origin) r.fail("must give its origin");
    p.origin = named(*origin, Names<Origin>(kOrigins));
    p.path = text(r, "path");
    p.package = text(r, "package");
    p.replaced = flag(r, "replaced");
    p.sealed = flag(r, "sealed");
    if (const auto check = r.child("check")) p.check = named(*check, Names<Check>(kChecks));
    p.expectedDigest = text(r, "expectedDigest");
    p.foundDigest = text(r, "foundDigest");
    p.digestFromCache = flag(r, "digestFromCache");
    p.notVerifiedReason = text(r, "notVerifiedReason");
    return p;
}

Value provenanceValue(const Provenance& p) {
    Value entry = Value::dictionary(
        {{"origin", Value::string(std::string(nameOf(p.origin, Names<Origin>(kOrigins))))},
         {"path", Value::string(p.path)},
         {"check", Value::string(std::string(nameOf(p.check, Names<Check>(kChecks))))}});
    if (!p.package.empty()) entry.set("package", Value::string(p.package));
    if (p.replaced) entry.set("replaced", Value::boolean(true));
    if (p.sealed) entry.set("sealed", Value::boolean(true));
    if (!p.expectedDigest.empty()) entry.set("expectedDigest", Value::string(p.expectedDigest));
    if (!p.foundDigest.empty()) entry.set("foundDigest", Value::string(p.foundDigest));
    if (p.digestFromCache) entry.set("digestFromCache", Value::boolean(true));
    if (!p.notVerifiedReason.empty())
        entry.set("notVerifiedReason", Value::string(p.notVerifiedReason));
    return entry;
}

}  // namespace tarnwick
