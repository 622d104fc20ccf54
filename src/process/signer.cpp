#include "process/signer.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>

#include "foundation/log.hpp"

namespace tarnwick {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct Pkcs7Free {
    void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
// PKCS7_get0_signers hands out a stack the caller frees, whose certificates it does not own.
struct SignerStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};

void logLibraryError() {
    const unsigned long code = ERR_get_error();
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    NSLog("result is %ld:  %s", static_cast<long>(code), std::string(text));
    ERR_clear_error();
}

}  // namespace

std::optional<std::string> signerOfCert(std::optional<BlobView> wrapper) {
    if (!wrapper) return std::nullopt;
    const auto payload = signatureWrapperPayload(*wrapper);
    if (!payload || payload->size() > INT_MAX) return std::nullopt;
    ERR_clear_error();
    const std::unique_ptr<BIO, BioFree> reader(
        BIO_new_mem_buf(payload->data(), static_cast<int>(payload->size())));
    const std::unique_ptr<PKCS7, Pkcs7Free> signature(reader ? d2i_PKCS7_bio(reader.get(), nullptr)
                                                             : nullptr);
    // Only signed data has signers; asking anything else would fail inside the library anyway.
    const std::unique_ptr<STACK_OF(X509), SignerStackFree> signers(
        signature && PKCS7_type_is_signed(signature.get())
            ? PKCS7_get0_signers(signature.get(), nullptr, PKCS7_NOVERIFY)
            : nullptr);
    if (!signers || sk_X509_num(signers.get()) < 1) {
        logLibraryError();
        return std::nullopt;
    }
    // Rendered whole, then cut to the 255 characters a 256-byte buffer holds (the library itself
    // would drop the whole entry that does not fit).
    char* subject =
        X509_NAME_oneline(X509_get_subject_name(sk_X509_value(signers.get(), 0)), nullptr, 0);
    if (!subject) {
        logLibraryError();
        return std::nullopt;
    }
    std::string text(subject, strnlen(subject, 255));
    OPENSSL_free(subject);
    return text;
}

std::vector<std::string> certificateSubjects(std::optional<BlobView> wrapper) {
    std::vector<std::string> subjects;
    if (!wrapper) return subjects;
    const auto payload = signatureWrapperPayload(*wrapper);
    if (!payload || payload->empty() || payload->size() > INT_MAX) return subjects;
    const std::unique_ptr<BIO, BioFree> reader(
        BIO_new_mem_buf(payload->data(), static_cast<int>(payload->size())));
    const std::unique_ptr<PKCS7, Pkcs7Free> signature(reader ? d2i_PKCS7_bio(reader.get(), nullptr)
                                                             : nullptr);
    if (!signature || !PKCS7_type_is_signed(signature.get()) || !signature->d.sign) {
        ERR_clear_error();
        return subjects;
    }
    const STACK_OF(X509)* certificates = signature->d.sign->cert;
    for (int i = 0; certificates && i < sk_X509_num(certificates); ++i) {
        char* subject =
            X509_NAME_oneline(X509_get_subject_name(sk_X509_value(certificates, i)), nullptr, 0);
        if (subject) subjects.emplace_back(subject);
        OPENSSL_free(subject);
    }
    return subjects;
}

Value subjectParts(const std::string& subject) {
    Value parts = Value::dictionary();
    std::size_t start = 0;
    while (start <= subject.size()) {
        const std::size_t end = std::min(subject.find('/', start), subject.size());
        const std::string part = subject.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = part.find('=');
        if (part.empty() || equals == std::string::npos) continue;
        const std::size_t valueEnd = part.find('=', equals + 1);
        parts.set(part.substr(0, equals),
                  Value::string(part.substr(equals + 1, valueEnd == std::string::npos
                                                            ? std::string::npos
                                                            : valueEnd - equals - 1)));
    }
    return parts;
}

Value signerValue(std::optional<BlobView> wrapper) {
    if (!wrapper) return Value::string("not signed");
    if (bigEndianWord(*wrapper, 4) == 8u) return Value::string("adhoc");
    const auto subject = signerOfCert(wrapper);
    if (!subject) return Value::string("unknown");
    if (*subject == "/C=US/O=Apple Inc./CN=Apple iPhone OS Application Signing") {
        return Value::string("App Store");
    }
    if (*subject ==
        "/UID=TESTFLIGHT/CN=TestFlight Beta Distribution/OU=TESTFLIGHT/O=Apple Inc./C=US") {
        return Value::string("TestFlight");
    }
    NSLog("Found this signer: %@", *subject);
    return subjectParts(*subject);
}

}  // namespace tarnwick
