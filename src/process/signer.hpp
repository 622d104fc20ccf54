#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/value.hpp"
#include "process/code_signature.hpp"

namespace tarnwick {

// The first signer certificate's subject in OpenSSL's one-line form ("/C=US/O=.../CN=..."), at
// most 255 characters, read without verifying any signature or chain. None without a wrapper,
// for a wrapper whose length field does not fit the copy, or when the payload is no PKCS#7
// signature with a signer (then the library's first error is logged as "result is %ld:  %s").
std::optional<std::string> signerOfCert(std::optional<BlobView> wrapper);

// Who signed: "not signed" without a wrapper, "adhoc" for an empty one, "App Store" and
// "TestFlight" for the store's and the beta service's certificates, "unknown" when the subject
// cannot be read, else the subject's parts as a dictionary (logged as "Found this signer: %@").
Value signerValue(std::optional<BlobView> wrapper);

// The subjects of every certificate the signature carries, in the order it carries them (the
// signer's chain); empty without a wrapper or when the payload is no PKCS#7 signature.
std::vector<std::string> certificateSubjects(std::optional<BlobView> wrapper);

// "/C=DE/O=Example/CN=Dev" as C, O and CN; empty parts and parts without "=" are skipped, a
// value is cut at a further "=", and a later key replaces an earlier one.
Value subjectParts(const std::string& subject);

}  // namespace tarnwick
