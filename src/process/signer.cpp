#include "process/signer.hpp"

#include <climits>
#include <cstring>
#include <memory>

#include "foundation/crypto_library.hpp"
#include "foundation/log.hpp"

namespace tarnwick {
namespace {

// A signature payload read by the library, with everything it hands out freed on the way out.
class ReadSignature {
  public:
    ReadSignature(const CryptoLibrary& crypto, BlobView payload) : crypto_(crypto) {
        crypto_.ERR_clear_error();
        reader_ = crypto_.BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size()));
        signature_ = reader_ ? crypto_.d2i_PKCS7_bio(reader_, nullptr) : nullptr;
    }
    ~ReadSignature() {
        crypto_.PKCS7_free(signature_);
        crypto_.BIO_free(reader_);
    }
    ReadSignature(const ReadSignature&) = delete;
    ReadSignature& operator=(const ReadSignature&) = delete;

    // Only signed data has signers and certificates.
    PKCS7* signedData() const {
        return signature_ && crypto_.OBJ_obj2nid(signature_->type) == NID_pkcs7_signed ? signature_
                                                                                       : nullptr;
    }
    // The subject of a certificate in the library's one-line form, or nothing.
    std::optional<std::string> subject(X509* certificate) const {
        char* text =
            crypto_.X509_NAME_oneline(crypto_.X509_get_subject_name(certificate), nullptr, 0);
        if (!text) return std::nullopt;
        std::string copy(text);
        crypto_.free(text);
        return copy;
    }

  private:
    const CryptoLibrary& crypto_;
    BIO* reader_ = nullptr;
    PKCS7* signature_ = nullptr;
};

void logLibraryError(const CryptoLibrary& crypto) {
    const unsigned long code = crypto.ERR_get_error();
    char text[256];
    crypto.ERR_error_string_n(code, text, sizeof text);
    NSLog("result is %ld:  %s", static_cast<long>(code), std::string(text));
    crypto.ERR_clear_error();
}

}  // namespace

std::optional<std::string> signerOfCert(std::optional<BlobView> wrapper) {
    if (!wrapper) return std::nullopt;
    const auto payload = signatureWrapperPayload(*wrapper);
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!payload || payload->size() > INT_MAX || !crypto) return std::nullopt;
    const ReadSignature read(*crypto, *payload);
    // PKCS7_get0_signers hands out a stack the caller frees, whose certificates it does not own.
    const auto freeStack = [crypto](STACK_OF(X509) * stack) {
        crypto->OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(stack));
    };
    const std::unique_ptr<STACK_OF(X509), decltype(freeStack)> signers(
        read.signedData() ? crypto->PKCS7_get0_signers(read.signedData(), nullptr, PKCS7_NOVERIFY)
                          : nullptr,
        freeStack);
    const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(signers.get());
    if (!stack || crypto->OPENSSL_sk_num(stack) < 1) {
        logLibraryError(*crypto);
        return std::nullopt;
    }
    // Rendered whole, then cut to the 255 characters a 256-byte buffer holds (the library itself
    // would drop the whole entry that does not fit).
    const auto subject = read.subject(static_cast<X509*>(crypto->OPENSSL_sk_value(stack, 0)));
    if (!subject) {
        logLibraryError(*crypto);
        return std::nullopt;
    }
    return subject->substr(0, strnlen(subject->c_str(), 255));
}

std::vector<std::string> certificateSubjects(std::optional<BlobView> wrapper) {
    std::vector<std::string> subjects;
    if (!wrapper) return subjects;
    const auto payload = signatureWrapperPayload(*wrapper);
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!payload || payload->empty() || payload->size() > INT_MAX || !crypto) return subjects;
    const ReadSignature read(*crypto, *payload);
    PKCS7* signedData = read.signedData();
    if (!signedData || !signedData->d.sign) {
        crypto->ERR_clear_error();
        return subjects;
    }
    const auto* certificates = reinterpret_cast<const OPENSSL_STACK*>(signedData->d.sign->cert);
    for (int i = 0; certificates && i < crypto->OPENSSL_sk_num(certificates); ++i) {
        if (auto subject =
                read.subject(static_cast<X509*>(crypto->OPENSSL_sk_value(certificates, i))))
            subjects.push_back(std::move(*subject));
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
