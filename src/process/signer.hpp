#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
// cannot be read, else the subject's entries as a dictionary (logged as "Found this signer: %@"
// with the one-line text). The entries come from the certificate's name structure, never from
// splitting its printed text, and are cut to the same 255 characters.
Value signerValue(std::optional<BlobView> wrapper);

// Who signed a file's code, as `codesign` names it: "ad hoc" when the signature carries no
// certificate and its code directory says it is ad hoc (or its signature slot is empty), "ad hoc,
// linker-signed" when the linker made it; else as signerValue reads the wrapper. The process
// screen keeps signerValue's texts.
Value codeSignerValue(std::optional<BlobView> wrapper, std::uint32_t codeDirectoryFlags);

// The subjects of every certificate the signature carries, in the order it carries them (the
// signer's chain); empty without a wrapper or when the payload is no PKCS#7 signature.
std::vector<std::string> certificateSubjects(std::optional<BlobView> wrapper);

// One entry of a certificate's subject name: the attribute's short name and its value.
using SubjectEntry = std::pair<std::string, std::string>;

// The entries as a dictionary from short name to value; a later key replaces an earlier one.
Value subjectParts(const std::vector<SubjectEntry>& entries);

}  // namespace tarnwick
