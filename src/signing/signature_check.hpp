#pragma once

// Checks that a signature is true, not only what it says: the CMS signature over the first code
// directory, the hash-agility attributes naming every code directory the file holds (so an
// alternate directory cannot be swapped), the time-stamp token over the signature, and the
// signer's chain built to the given root certificates at the signing time and now.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundation/crypto_library.hpp"
#include "process/code_signature.hpp"

namespace tarnwick {

struct CertificateWindow {
    std::string subject;  // the common name, else the one-line subject
    std::time_t notBefore = 0;
    std::time_t notAfter = 0;
};

struct SignatureCheck {
    // Every problem found, in plain words, the first one first; empty when all holds.
    std::vector<std::string> problems;
    std::optional<std::time_t> signingTime;  // as the signer states it
    std::optional<std::time_t> timestamp;    // as a verified time-stamp token states it
    std::optional<std::string> timestampAuthority;
    // "valid", "valid when signed, expired on DATE", "not yet valid", "expired when signed",
    // or why the chain is not trusted.
    std::string chain;
    std::vector<CertificateWindow> certificates;  // in the order the signature carries them
};

// `wrapper` is the SuperBlob's CMS blob; `rootsPem` holds the trusted roots in PEM form.
SignatureCheck checkSignature(BlobView superBlob, BlobView wrapper, const std::string& rootsPem,
                              std::time_t now, const CryptoLibrary& crypto);

// "2027-02-01 22:12:15 UTC".
std::string utcText(std::time_t when);

}  // namespace tarnwick
