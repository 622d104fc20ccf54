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

    // The subject's name entries in order: each attribute's short name (or its dotted number
    // when the library knows no name) and its value as UTF-8. Read entry by entry, so no text
    // inside one value can pose as another entry.
    std::vector<SubjectEntry> subjectEntries(X509* certificate) const {
        std::vector<SubjectEntry> entries;
        const X509_NAME* name = crypto_.X509_get_subject_name(certificate);
        const int count = name ? crypto_.X509_NAME_entry_count(name) : 0;
        for (int i = 0; i < count; ++i) {
            const X509_NAME_ENTRY* entry = crypto_.X509_NAME_get_entry(name, i);
            const ASN1_OBJECT* object = crypto_.X509_NAME_ENTRY_get_object(entry);
            const char* shortName = crypto_.OBJ_nid2sn(crypto_.OBJ_obj2nid(object));
            std::string key;
            if (shortName) {
                key = shortName;
            } else {
                char number[80] = {};
                crypto_.OBJ_obj2txt(number, sizeof number, object, 1);
                key = number;
            }
            unsigned char* utf8 = nullptr;
            const int length =
                crypto_.ASN1_STRING_to_UTF8(&utf8, crypto_.X509_NAME_ENTRY_get_data(entry));
            std::string value;
            if (length >= 0 && utf8) value.assign(reinterpret_cast<char*>(utf8), length);
            crypto_.free(utf8);
            entries.emplace_back(std::move(key), std::move(value));
        }
        return entries;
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

// The first signer certificate's subject: its one-line text and its entries, both cut to the
// 255 characters a 256-byte buffer holds.
struct Subject {
    std::string text;
    std::vector<SubjectEntry> entries;
};

// The entries whose one-line rendering ("/" key "=" value each) fits in the first maxLength
// characters; the entry that crosses the limit keeps the part of its value that fits, and is
// dropped when not even its "=" does.
std::vector<SubjectEntry> entriesWithin(std::vector<SubjectEntry> entries, std::size_t maxLength) {
    std::vector<SubjectEntry> kept;
    std::size_t used = 0;
    for (auto& [key, value] : entries) {
        const std::size_t head = 2 + key.size();
        if (used + head > maxLength) break;
        used += head;
        const std::size_t room = maxLength - used;
        const bool whole = value.size() <= room;
        value.resize(std::min(value.size(), room));
        used += value.size();
        kept.emplace_back(std::move(key), std::move(value));
        if (!whole) break;
    }
    return kept;
}

std::optional<Subject> signerSubject(std::optional<BlobView> wrapper) {
    constexpr std::size_t kMaxSubjectLength = 255;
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
    auto* certificate = static_cast<X509*>(crypto->OPENSSL_sk_value(stack, 0));
    // Rendered whole, then cut to the 255 characters a 256-byte buffer holds (the library itself
    // would drop the whole entry that does not fit).
    const auto text = read.subject(certificate);
    if (!text) {
        logLibraryError(*crypto);
        return std::nullopt;
    }
    return Subject{text->substr(0, strnlen(text->c_str(), kMaxSubjectLength)),
                   entriesWithin(read.subjectEntries(certificate), kMaxSubjectLength)};
}

}  // namespace

std::optional<std::string> signerOfCert(std::optional<BlobView> wrapper) {
    auto subject = signerSubject(wrapper);
    if (!subject) return std::nullopt;
    return std::move(subject->text);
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

Value subjectParts(const std::vector<SubjectEntry>& entries) {
    Value parts = Value::dictionary();
    for (const auto& [key, value] : entries)
        parts.set(key, Value::string(value));
    return parts;
}

Value signerValue(std::optional<BlobView> wrapper) {
    static const std::vector<SubjectEntry> kAppStore{
        {"C", "US"}, {"O", "Apple Inc."}, {"CN", "Apple iPhone OS Application Signing"}};
    static const std::vector<SubjectEntry> kTestFlight{{"UID", "TESTFLIGHT"},
                                                       {"CN", "TestFlight Beta Distribution"},
                                                       {"OU", "TESTFLIGHT"},
                                                       {"O", "Apple Inc."},
                                                       {"C", "US"}};
    if (!wrapper) return Value::string("not signed");
    if (bigEndianWord(*wrapper, 4) == 8u) return Value::string("adhoc");
    const auto subject = signerSubject(wrapper);
    if (!subject) return Value::string("unknown");
    // Compared entry by entry: a value holding "/O=Apple Inc." is no such entry.
    if (subject->entries == kAppStore) return Value::string("App Store");
    if (subject->entries == kTestFlight) return Value::string("TestFlight");
    NSLog("Found this signer: %@", subject->text);
    return subjectParts(subject->entries);
}

Value codeSignerValue(std::optional<BlobView> wrapper, std::uint32_t codeDirectoryFlags) {
    const auto payload = wrapper ? signatureWrapperPayload(*wrapper) : std::nullopt;
    const bool certified = payload && !payload->empty();
    const bool emptySlot = payload && payload->empty();
    if (certified || !(emptySlot || (codeDirectoryFlags & CS_ADHOC))) return signerValue(wrapper);
    return Value::string((codeDirectoryFlags & kLinkerSignedFlag) ? "ad hoc, linker-signed"
                                                                  : "ad hoc");
}

}  // namespace tarnwick
