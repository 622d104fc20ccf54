/*
 * Turns a Provenance into wording for people: a fixed phrase for its origin and check result, or
 * its path followed by comma-separated details. Both functions only read the struct and keep no
 * state, so neither depends on the other having run.
 */
#include "process/provenance_text.hpp"

namespace tarnwick {

std::string signedByText(const Provenance& p) {
    using enum Provenance::Origin;
    // Neither switch has a default, so a compiler that checks enum switches can report a new
    // enumerator. A value that matches no case ends at the last return, as Unreadable does.
    switch (p.origin) {
        case Package:
            switch (p.check) {
                case Provenance::Check::Verified:
                    return "package " + p.package + " (verified)";
                case Provenance::Check::Modified:
                    return "package " + p.package + ": MODIFIED since installation";
                case Provenance::Check::NotVerified:
                    return "package " + p.package + " (not verified)";
            }
            break;
        case NoPackage:
            return "no package";
        case NoPackageDatabase:
            return "no package database on this host";
        case Deleted:
            return "deleted executable";
        case MemoryOnly:
            return "memory-only executable";
        case OtherRoot:
            return "program of another root file system";
        case Unreadable:
            break;
    }
    return "unknown (executable not readable)";
}

std::string evidenceText(const Provenance& p) {
    std::string text = p.path;
    if (p.origin == Provenance::Origin::Package) {
        text += ", package " + p.package;
        if (p.check == Provenance::Check::Modified) {
            text += ", MD5 expected " + p.expectedDigest + ", found " + p.foundDigest;
            if (p.digestFromCache) text += kCachedDigestNote;
        }
        if (!p.notVerifiedReason.empty()) text += ", not verified: " + p.notVerifiedReason;
        if (p.pathLeadsElsewhere) text += ", another file at its path now";
    } else if (p.origin == Provenance::Origin::Deleted && p.replacedBehindPackage) {
        // Tested before the plain replaced case, so this wording wins when both flags are set; the
        // next branch would credit the package with the replacement.
        text += ", replaced on disk, not by package " + p.package;
    } else if (p.origin == Provenance::Origin::Deleted && p.replaced) {
        text += p.package.empty() ? ", replaced on disk" : ", replaced by package " + p.package;
    }
    return text;
}

}  // namespace tarnwick
