/*
 * Converts Provenance and KernelIntegrity to and from the Value tree of a snapshot. Each
 * enumeration has one table of names that serves both directions, so a spelling changed there
 * changes for reading and writing together. The readers pull keys through Reader, which throws
 * SnapshotError naming the key on a wrong type or an unknown name. The writers leave out optional
 * facts that were not set, and the readers accept their absence.
 */
#include "platform/snapshot/snapshot_integrity.hpp"

#include <string_view>
#include <utility>

namespace tarnwick {
namespace {

using snapshot_reading::Reader;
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

// Takes the table by reference to its array, so N follows the table's length. Names match exactly,
// case included. For an unknown check the error ends in: must be one of "verified", "modified",
// "notVerified". Reader::fail never returns, which is why no value follows it.
template <typename T, std::size_t N>
T named(const Reader& r, const std::pair<T, std::string_view> (&names)[N]) {
    for (const auto& [value, name] : names) {
        if (r.text() == name) return value;
    }
    std::string choices;
    for (const auto& [value, name] : names)
        choices += (choices.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    r.fail("must be one of " + choices);
}

// A value without a row in its table becomes an empty text, which named() refuses when the
// snapshot is read back. A new enumerator therefore needs its row here before it can be recorded.
template <typename T, std::size_t N>
Value nameOf(T value, const std::pair<T, std::string_view> (&names)[N]) {
    for (const auto& [v, name] : names) {
        if (v == value) return Value::string(std::string(name));
    }
    return Value::string("");
}

// Absent and empty text come out the same, which lets provenanceValue leave empty fields out
// without losing anything.
std::string textField(const Reader& r, std::string_view key) {
    return snapshot_reading::optionalText(r, key).value_or("");
}

bool flag(const Reader& r, std::string_view key) {
    return r.field<bool>(key, false, [](const Reader& c) { return c.boolean(); });
}

}  // namespace

Provenance readProvenance(const Reader& r) {
    r.dictionary();
    Provenance p;
    // The origin is the one key an entry must have; the others fall back to an empty text, false
    // or the struct's own initial value.
    const auto origin = r.child("origin");
    if (!origin) r.fail("must give its origin");
    p.origin = named(*origin, kOrigins);
    p.path = textField(r, "path");
    p.package = textField(r, "package");
    p.replaced = flag(r, "replaced");
    p.sealed = flag(r, "sealed");
    p.replacedBehindPackage = flag(r, "replacedBehindPackage");
    p.pathLeadsElsewhere = flag(r, "pathLeadsElsewhere");
    p.chrootFolder = textField(r, "chrootFolder");
    // With no "check" key, p.check keeps the value that Provenance starts with. A key that is
    // present must hold a name from kChecks.
    if (const auto check = r.child("check")) p.check = named(*check, kChecks);
    p.expectedDigest = textField(r, "expectedDigest");
    p.foundDigest = textField(r, "foundDigest");
    p.digestFromCache = flag(r, "digestFromCache");
    p.notVerifiedReason = textField(r, "notVerifiedReason");
    return p;
}

Value provenanceValue(const Provenance& p) {
    // Origin, path and check are written for every entry, even when the path is empty. Each later
    // field is added only if it is true or holds text, matching what readProvenance supplies for a
    // missing key.
    Value entry = Value::dictionary({{"origin", nameOf(p.origin, kOrigins)},
                                     {"path", Value::string(p.path)},
                                     {"check", nameOf(p.check, kChecks)}});
    if (!p.package.empty()) entry.set("package", Value::string(p.package));
    if (p.replaced) entry.set("replaced", Value::boolean(true));
    if (p.sealed) entry.set("sealed", Value::boolean(true));
    if (p.replacedBehindPackage) entry.set("replacedBehindPackage", Value::boolean(true));
    if (p.pathLeadsElsewhere) entry.set("pathLeadsElsewhere", Value::boolean(true));
    if (!p.chrootFolder.empty()) entry.set("chrootFolder", Value::string(p.chrootFolder));
    if (!p.expectedDigest.empty()) entry.set("expectedDigest", Value::string(p.expectedDigest));
    if (!p.foundDigest.empty()) entry.set("foundDigest", Value::string(p.foundDigest));
    if (p.digestFromCache) entry.set("digestFromCache", Value::boolean(true));
    if (!p.notVerifiedReason.empty())
        entry.set("notVerifiedReason", Value::string(p.notVerifiedReason));
    return entry;
}

KernelIntegrity readKernelIntegrity(const Reader& r) {
    r.dictionary();
    KernelIntegrity k;
    if (const auto taint = r.child("taint")) k.taint = taint->unsignedInteger();
    if (const auto modules = r.child("modules")) {
        // Iterating the dictionary yields bare values, so each gets a Reader built by hand, its
        // path extended with the module's name just as child() would do. A wrong type is then
        // reported against that one module.
        for (const auto& [name, marks] : modules->dictionary())
            k.markedModules.emplace_back(name, Reader(marks, modules->where() + "." + name).text());
    }
    // Left unset when the key is absent, so "not recorded" stays distinct from a recorded false.
    if (const auto enforced = r.child("moduleSignaturesEnforced"))
        k.moduleSignaturesEnforced = enforced->boolean();
    k.lockdown = snapshot_reading::optionalText(r, "lockdown");
    if (const auto secureBoot = r.child("secureBoot")) k.secureBoot = secureBoot->boolean();
    return k;
}

Value kernelIntegrityValue(const KernelIntegrity& k) {
    Value entry = Value::dictionary();
    // The cast keeps all 64 bits: a taint of 2^63 or more is stored as a negative integer, and
    // unsignedInteger() turns it back into the same number on reading.
    if (k.taint) entry.set("taint", Value::integer(static_cast<std::int64_t>(*k.taint)));
    Value::Dictionary modules;
    for (const auto& [name, marks] : k.markedModules)
        modules.emplace_back(name, Value::string(marks));
    // Written even with no marked modules; the reader gives an empty list for an empty dictionary
    // and for a missing key alike.
    entry.set("modules", dictionaryOfFirstKeys(std::move(modules)));
    if (k.moduleSignaturesEnforced)
        entry.set("moduleSignaturesEnforced", Value::boolean(*k.moduleSignaturesEnforced));
    if (k.lockdown) entry.set("lockdown", Value::string(*k.lockdown));
    if (k.secureBoot) entry.set("secureBoot", Value::boolean(*k.secureBoot));
    return entry;
}

}  // namespace tarnwick
