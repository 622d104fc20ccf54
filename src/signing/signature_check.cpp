/*
 * Checks a code signature in four steps that add to one shared result: the CMS signature over the
 * first code directory, the signed attributes that bind every directory, the time stamp, and the
 * certificate chain. If the signature cannot be read at all the run stops there; otherwise a
 * failing step records its problem and the next ones still run. Order matters at the end, because
 * the chain is verified at the moment found by the earlier steps: the stamped time, else the
 * signer's stated time, else now. The crypto library is reached through a table of functions, and
 * its error queue is cleared after failures so that no stale error is left behind.
 */
#include "signing/signature_check.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "foundation/format.hpp"
#include "foundation/property_list.hpp"
#include "process/hash_types.hpp"

namespace tarnwick {
namespace {

// These identifiers are compared as text with what oidOf returns, so they must stay in dotted
// decimal form.
constexpr const char* kSigningTimeOid = "1.2.840.113549.1.9.5";
// Apple's hash-agility attributes: a property list of truncated directory hashes, in slot order,
// and a DER set of (digest algorithm, full hash) pairs.
constexpr const char* kDirectoryHashListOid = "1.2.840.113635.100.9.1";
constexpr const char* kDirectoryHashSetOid = "1.2.840.113635.100.9.2";
// Larger is no list of a few hashes; the bound keeps the property-list reader's work small.
constexpr std::size_t kLargestHashList = 64 * 1024;

// Apple's certificates mark their code-signing roles (Developer ID, App Store, ...) with critical
// extensions under this arc, which only Apple's verifier knows.
constexpr std::string_view kAppleCertificateExtensionArc = "1.2.840.113635.100.6.";

// The library the chain is being verified with: the verification callback takes no context.
thread_local const CryptoLibrary* tVerifying = nullptr;

// Accepts a certificate whose only critical extensions the library does not handle are Apple's
// code-signing markers; every other verdict stands.
int acceptAppleMarkers(int ok, X509_STORE_CTX* context) {
    // verifyAt sets this pointer around X509_verify_cert on the same thread. Called at another
    // time, the callback would dereference null.
    const CryptoLibrary& c = *tVerifying;
    if (ok || c.X509_STORE_CTX_get_error(context) != X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION)
        return ok;
    X509* certificate = c.X509_STORE_CTX_get_current_cert(context);
    // The error does not say which extension caused it, so every critical extension the library
    // cannot handle is looked at. One outside Apple's arc is enough to keep the refusal.
    for (int i = 0; i < c.X509_get_ext_count(certificate); ++i) {
        X509_EXTENSION* extension = c.X509_get_ext(certificate, i);
        if (!c.X509_EXTENSION_get_critical(extension) || c.X509_supported_extension(extension))
            continue;
        char oid[96] = {};
        c.OBJ_obj2txt(oid, sizeof oid, c.X509_EXTENSION_get_object(extension), 1);
        // The arc ends in a dot so that only whole components match: 1.2.840.113635.100.6.1.13 is
        // accepted, 1.2.840.113635.100.61 is not.
        if (!std::string_view(oid).starts_with(kAppleCertificateExtensionArc)) return 0;
    }
    return 1;
}

// Frees what the library allocated when the scope ends.
template <typename T>
using Owned = std::unique_ptr<T, std::function<void(T*)>>;

// Two lower-case digits for each byte, leading zeros kept, so {0x0a, 0xff} gives "0aff" and equal
// strings mean equal bytes. checkHashSet relies on this when it compares hashes as text.
std::string hexOf(const unsigned char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += format("%02x", bytes[i]);
    return out;
}

// Holds references only: the library and the result must outlive it. The steps pass their findings
// to each other through the result, such as the times checkChain reads.
class Checker {
  public:
    Checker(const CryptoLibrary& crypto, SignatureCheck& result) : c_(crypto), r_(result) {}

    void run(BlobView superBlob, BlobView wrapper, const std::string& rootsPem, std::time_t now);

  private:
    void problem(std::string text) { r_.problems.push_back(std::move(text)); }
    // The null check matters because ASN1_TIME_to_tm takes a null time to mean the current time.
    // timegm reads the parts as UTC, where mktime would apply the local time zone.
    std::optional<std::time_t> timeOf(const ASN1_TIME* time) const {
        std::tm parts{};
        if (!time || !c_.ASN1_TIME_to_tm(time, &parts)) return std::nullopt;
        return ::timegm(&parts);
    }
    // The last argument asks for the numeric form even when the library knows a name for the
    // object.
    std::string oidOf(const ASN1_OBJECT* object) const {
        char text[96] = {};
        c_.OBJ_obj2txt(text, sizeof text, object, 1);
        return text;
    }
    // Only the first `length` bytes of the returned array are the hash, 32 of them for SHA-256;
    // the rest are zero. A null type, from an algorithm that is not known, gives nothing, which
    // callers treat as a mismatch.
    std::optional<std::array<unsigned char, EVP_MAX_MD_SIZE>> digest(BlobView bytes,
                                                                     const EVP_MD* type,
                                                                     unsigned int& length) const {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        if (!type || !c_.EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, type, nullptr))
            return std::nullopt;
        return out;
    }
    // Falls back to the one-line subject when the common name is absent or empty. Either form is
    // cut to fit the buffer.
    std::string subjectOf(X509* certificate) const {
        char name[256] = {};
        X509_NAME* subject = c_.X509_get_subject_name(certificate);
        if (c_.X509_NAME_get_text_by_NID(subject, NID_commonName, name, sizeof name) > 0)
            return name;
        c_.X509_NAME_oneline(subject, name, sizeof name);
        return name;
    }

    void checkAttributes(PKCS7_SIGNER_INFO* signer, const std::vector<BlobView>& directories);
    void checkHashList(const ASN1_TYPE* value, const std::vector<BlobView>& directories);
    void checkHashSet(X509_ATTRIBUTE* attribute, const std::vector<BlobView>& directories);
    void checkTimestamp(PKCS7_SIGNER_INFO* signer);
    void checkChain(PKCS7* signature, const std::string& rootsPem, std::time_t now);
    int verifyAt(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted, std::time_t when) const;

    const CryptoLibrary& c_;
    SignatureCheck& r_;
};

void Checker::run(BlobView superBlob, BlobView wrapper, const std::string& rootsPem,
                  std::time_t now) {
    const auto payload = signatureWrapperPayload(wrapper);
    const auto directories = codeDirectories(superBlob);
    if (!payload || directories.empty()) {
        problem("the signature holds no CMS signature over a code directory");
        return;
    }
    // d2i_PKCS7 moves the pointer it is given past what it read, so it gets this local copy.
    const unsigned char* at = payload->data();
    Owned<PKCS7> signature(c_.d2i_PKCS7(nullptr, &at, static_cast<long>(payload->size())),
                           [this](PKCS7* p) { c_.PKCS7_free(p); });
    // The stack belongs to the signature: it must not be freed here, nor used after the signature
    // is gone. It is null for CMS types that carry no signers.
    auto* signers = signature ? c_.PKCS7_get_signer_info(signature.get()) : nullptr;
    if (!signers || c_.OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(signers)) < 1) {
        c_.ERR_clear_error();
        problem("the CMS signature cannot be read");
        return;
    }
    // The signature is detached, so the signed content is supplied from the first directory. The
    // BIO reads the bytes in place without copying them, so the directory must stay alive while it
    // is in use.
    Owned<BIO> content(c_.BIO_new_mem_buf(directories.front().data(),
                                          static_cast<int>(directories.front().size())),
                       [this](BIO* b) { c_.BIO_free(b); });
    // PKCS7_NOVERIFY leaves the certificate chain out of this call. checkChain builds it
    // separately, since it needs the callback for Apple's extensions and two different moments.
    if (c_.PKCS7_verify(signature.get(), nullptr, nullptr, content.get(), nullptr,
                        PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
        problem("the CMS signature does not match the code directory");
    }
    c_.ERR_clear_error();
    auto* signer = static_cast<PKCS7_SIGNER_INFO*>(
        c_.OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(signers), 0));
    checkAttributes(signer, directories);
    checkTimestamp(signer);
    checkChain(signature.get(), rootsPem, now);
}

// Reads the signer's signed attributes, takes the signing time from them and sends each hash
// attribute to its own check. Without signed attributes the count is not positive and the loop is
// skipped.
void Checker::checkAttributes(PKCS7_SIGNER_INFO* signer, const std::vector<BlobView>& directories) {
    bool named = false;
    const int count = c_.X509at_get_attr_count(signer->auth_attr);
    for (int i = 0; i < count; ++i) {
        X509_ATTRIBUTE* attribute = c_.X509at_get_attr(signer->auth_attr, i);
        const std::string oid = oidOf(c_.X509_ATTRIBUTE_get0_object(attribute));
        const ASN1_TYPE* value = c_.X509_ATTRIBUTE_get0_type(attribute, 0);
        if (!value) continue;
        if (oid == kSigningTimeOid &&
            (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME)) {
            // The utctime member serves both time types, as the union's members all point to the
            // same string structure, and the conversion looks at the type stored in it.
            r_.signingTime = timeOf(value->value.utctime);
        } else if (oid == kDirectoryHashListOid) {
            // Set before the check and whatever its outcome: checkHashList reports its own
            // problems, and the message after the loop is only for attributes that are absent.
            named = true;
            checkHashList(value, directories);
        } else if (oid == kDirectoryHashSetOid) {
            named = true;
            // Takes the whole attribute, not just its first value, because each hash of the set is
            // a separate value.
            checkHashSet(attribute, directories);
        }
    }
    // A single directory is itself the content of the CMS signature. Any further one is bound only
    // through these attributes, so with two directories and neither attribute the second is
    // unprotected.
    if (!named && directories.size() > 1)
        problem("the alternate code directories are not covered by the signature");
}

// The property-list form: {"cdhashes": [hash of each directory, cut to 20 bytes]}.
void Checker::checkHashList(const ASN1_TYPE* value, const std::vector<BlobView>& directories) {
    // The type is tested first because the value is a union, and octet_string may be read only
    // when that is what it holds.
    if (value->type != V_ASN1_OCTET_STRING || static_cast<std::size_t>(c_.ASN1_STRING_length(
                                                  value->value.octet_string)) > kLargestHashList) {
        problem("the signed list of code-directory hashes cannot be read");
        return;
    }
    const auto* bytes = c_.ASN1_STRING_get0_data(value->value.octet_string);
    const std::string_view text(
        reinterpret_cast<const char*>(bytes),
        static_cast<std::size_t>(c_.ASN1_STRING_length(value->value.octet_string)));
    const Value::Array* hashes = nullptr;
    // Declared outside the try block because `hashes` points into it and is used until the end of
    // the method. A list that does not parse, lacks the key or holds no array leaves `hashes`
    // null.
    std::optional<Value> parsed;
    try {
        parsed = parsePropertyList(text);
        const Value* list = parsed->find("cdhashes");
        hashes = list ? list->asArray() : nullptr;
    } catch (const PropertyListError&) {
    }
    if (!hashes) {
        problem("the signed list of code-directory hashes cannot be read");
        return;
    }
    // A different count is reported without stopping. With three signed hashes and two
    // directories, entries 0 and 1 are still compared, and the minimum keeps the loop inside both
    // arrays.
    if (hashes->size() != directories.size()) {
        problem(format("the signature names %zu code directories, the file holds %zu",
                       hashes->size(), directories.size()));
    }
    for (std::size_t i = 0; i < std::min(hashes->size(), directories.size()); ++i) {
        // Each directory is hashed with the algorithm it declares itself, then compared with the
        // signed entry at the same position.
        const auto fields = codeDirectoryFields(directories[i]);
        const HashType* type = fields ? hashTypeOf(fields->hashType) : nullptr;
        unsigned int length = 0;
        const auto hash = type ? digest(directories[i], type->digest(c_), length) : std::nullopt;
        const Value::Bytes* signedHash = (*hashes)[i].asData();
        // A signed hash of 20 bytes is compared with the first 20 of a 32-byte SHA-256 digest. The
        // size test must come before std::equal, which would otherwise read past the digest.
        if (!hash || !signedHash || signedHash->size() > length ||
            !std::equal(signedHash->begin(), signedHash->end(), hash->begin())) {
            problem(format("code directory %zu (%s) is not the one that was signed", i,
                           hashTypeName(fields ? fields->hashType : 0).c_str()));
        }
    }
}

// The DER form: a set of SEQUENCE { digest algorithm, OCTET STRING full hash }.
void Checker::checkHashSet(X509_ATTRIBUTE* attribute, const std::vector<BlobView>& directories) {
    // Both fields are hexadecimal text: the algorithm is the encoded bytes of its object
    // identifier, not the dotted form.
    struct SignedHash {
        std::string algorithm;
        std::string hash;
    };
    std::vector<SignedHash> hashes;
    for (int i = 0; i < c_.X509_ATTRIBUTE_count(attribute); ++i) {
        const ASN1_TYPE* value = c_.X509_ATTRIBUTE_get0_type(attribute, i);
        if (!value || value->type != V_ASN1_SEQUENCE) continue;
        const auto* der = c_.ASN1_STRING_get0_data(value->value.sequence);
        const std::size_t size =
            static_cast<std::size_t>(c_.ASN1_STRING_length(value->value.sequence));
        // SEQUENCE { OBJECT IDENTIFIER, OCTET STRING }, each with a short length.
        if (size < 6 || der[0] != 0x30 || der[1] != size - 2 || der[2] != 0x06 ||
            der[3] > size - 6 || der[4 + der[3]] != 0x04 || der[5 + der[3]] != size - 6 - der[3]) {
            problem("the signed set of code-directory hashes cannot be read");
            return;
        }
        hashes.push_back({hexOf(der + 4, der[3]), hexOf(der + 6 + der[3], der[5 + der[3]])});
    }
    // Entries are matched by algorithm and hash, not by position, because the order of a DER set
    // says nothing about slots.
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const auto fields = codeDirectoryFields(directories[i]);
        const HashType* type = fields ? hashTypeOf(fields->hashType) : nullptr;
        unsigned int length = 0;
        const auto hash = type ? digest(directories[i], type->digest(c_), length) : std::nullopt;
        const std::string expected = hash ? hexOf(hash->data(), length) : "";
        bool found = false;
        // Testing `type` first keeps a directory of unknown hash type from matching and from
        // dereferencing null.
        for (const auto& entry : hashes)
            found |= type && entry.algorithm == type->algorithmOid && entry.hash == expected;
        if (!found) {
            problem(format("code directory %zu (%s) is not in the signed set of hashes", i,
                           hashTypeName(fields ? fields->hashType : 0).c_str()));
        }
    }
}

// A signature without a time stamp is no problem in itself; the chain is then checked at the
// signer's own time. The token is an unsigned attribute, as it is made over a signature that
// already exists, so its link to this signature must be proved from its imprint.
void Checker::checkTimestamp(PKCS7_SIGNER_INFO* signer) {
    ASN1_TYPE* value = c_.PKCS7_get_attribute(signer, NID_id_smime_aa_timeStampToken);
    if (!value) return;
    if (value->type != V_ASN1_SEQUENCE) {
        problem("the time stamp cannot be read");
        return;
    }
    // For a SEQUENCE the library keeps the whole encoding, header included, so it can be parsed
    // directly as a CMS structure.
    const unsigned char* at = c_.ASN1_STRING_get0_data(value->value.sequence);
    Owned<PKCS7> token(c_.d2i_PKCS7(nullptr, &at, c_.ASN1_STRING_length(value->value.sequence)),
                       [this](PKCS7* p) { c_.PKCS7_free(p); });
    Owned<TS_TST_INFO> info(token ? c_.PKCS7_to_TS_TST_INFO(token.get()) : nullptr,
                            [this](TS_TST_INFO* i) { c_.TS_TST_INFO_free(i); });
    if (!info) {
        c_.ERR_clear_error();
        problem("the time stamp cannot be read");
        return;
    }
    // No content is passed, unlike in run, because the token carries what it signs.
    if (c_.PKCS7_verify(token.get(), nullptr, nullptr, nullptr, nullptr, PKCS7_NOVERIFY) != 1) {
        c_.ERR_clear_error();
        problem("the time stamp's own signature does not hold");
        return;
    }
    // The token must be over this signature's value, not another's.
    TS_MSG_IMPRINT* imprint = c_.TS_TST_INFO_get_msg_imprint(info.get());
    const ASN1_OBJECT* algorithm = nullptr;
    c_.X509_ALGOR_get0(&algorithm, nullptr, nullptr, c_.TS_MSG_IMPRINT_get_algo(imprint));
    // An algorithm the library does not know gives a null type, so digest returns nothing and the
    // stamp is refused below.
    const EVP_MD* type = c_.EVP_get_digestbyname(c_.OBJ_nid2sn(c_.OBJ_obj2nid(algorithm)));
    unsigned int length = 0;
    const ASN1_OCTET_STRING* signatureValue = signer->enc_digest;
    const auto hash =
        digest(BlobView(c_.ASN1_STRING_get0_data(signatureValue),
                        static_cast<std::size_t>(c_.ASN1_STRING_length(signatureValue))),
               type, length);
    const ASN1_OCTET_STRING* stamped = c_.TS_MSG_IMPRINT_get_msg(imprint);
    // Lengths are compared first so that std::equal never reads beyond the stamped hash.
    if (!hash || static_cast<unsigned int>(c_.ASN1_STRING_length(stamped)) != length ||
        !std::equal(hash->begin(), hash->begin() + length, c_.ASN1_STRING_get0_data(stamped))) {
        problem("the time stamp is for another signature");
        return;
    }
    // Set only after the token's signature and imprint have held, since checkChain lets a stamped
    // signature outlive its certificate.
    r_.timestamp = timeOf(c_.TS_TST_INFO_get_time(info.get()));
    auto* signers = c_.PKCS7_get0_signers(token.get(), nullptr, 0);
    if (signers && c_.OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(signers)) > 0) {
        r_.timestampAuthority = subjectOf(
            static_cast<X509*>(c_.OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(signers), 0)));
    }
    // Frees the stack alone. The certificates in it belong to the token.
    c_.OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(signers));
    c_.ERR_clear_error();
}

// Verifies the chain as of `when` and returns the library's error code. Each call makes a new
// context, as one context serves one verification; the store and certificates are shared between
// calls.
int Checker::verifyAt(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted,
                      std::time_t when) const {
    Owned<X509_STORE_CTX> context(c_.X509_STORE_CTX_new(),
                                  [this](X509_STORE_CTX* x) { c_.X509_STORE_CTX_free(x); });
    if (!context || !c_.X509_STORE_CTX_init(context.get(), store, leaf, untrusted))
        return X509_V_ERR_UNSPECIFIED;
    c_.X509_VERIFY_PARAM_set_time(c_.X509_STORE_CTX_get0_param(context.get()), when);
    c_.X509_STORE_CTX_set_verify_cb(context.get(), acceptAppleMarkers);
    tVerifying = &c_;
    const int verified = c_.X509_verify_cert(context.get());
    tVerifying = nullptr;
    // The context may still hold the error of an extension the callback accepted, so its code is
    // read only when verification failed.
    const int error = verified == 1 ? X509_V_OK : c_.X509_STORE_CTX_get_error(context.get());
    c_.ERR_clear_error();
    return error;
}

void Checker::checkChain(PKCS7* signature, const std::string& rootsPem, std::time_t now) {
    // These certificates are passed to verifyAt as untrusted: they can fill in the path from the
    // signer, but it must end at a certificate from rootsPem.
    STACK_OF(X509)* carried = signature->d.sign->cert;
    const int count = carried ? c_.OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(carried)) : 0;
    for (int i = 0; i < count; ++i) {
        auto* certificate =
            static_cast<X509*>(c_.OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(carried), i));
        r_.certificates.push_back({subjectOf(certificate),
                                   timeOf(c_.X509_get0_notBefore(certificate)).value_or(0),
                                   timeOf(c_.X509_get0_notAfter(certificate)).value_or(0)});
    }
    Owned<X509_STORE> store(c_.X509_STORE_new(), [this](X509_STORE* s) { c_.X509_STORE_free(s); });
    Owned<BIO> roots(c_.BIO_new_mem_buf(rootsPem.data(), static_cast<int>(rootsPem.size())),
                     [this](BIO* b) { c_.BIO_free(b); });
    // Reads one certificate after another until none is left. The store takes its own reference,
    // so ours is freed each time. The failed last read leaves an error in the queue, cleared after
    // the loop.
    while (X509* root = c_.PEM_read_bio_X509(roots.get(), nullptr, nullptr, nullptr)) {
        c_.X509_STORE_add_cert(store.get(), root);
        c_.X509_free(root);
    }
    c_.ERR_clear_error();
    auto* signers = c_.PKCS7_get0_signers(signature, nullptr, 0);
    X509* leaf =
        signers && c_.OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(signers)) > 0
            ? static_cast<X509*>(c_.OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(signers), 0))
            : nullptr;
    // The leaf stays valid after this, because the stack only borrows certificates the signature
    // owns.
    c_.OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(signers));
    c_.ERR_clear_error();
    if (!leaf) {
        r_.chain = "no signer certificate";
        problem(r_.chain);
        return;
    }
    const std::time_t signedAt = r_.timestamp.value_or(r_.signingTime.value_or(now));
    // The signing moment is judged first, and today is looked at only if the chain held then. A
    // certificate valid from 2020 to 2023 on a signature made in 2022 passes here and fails as
    // expired in 2025.
    const int then = verifyAt(store.get(), leaf, carried, signedAt);
    if (then == X509_V_ERR_CERT_HAS_EXPIRED) {
        r_.chain = "expired when signed";
    } else if (then == X509_V_ERR_CERT_NOT_YET_VALID) {
        r_.chain = "not yet valid";
    } else if (then != X509_V_OK) {
        r_.chain = std::string("not trusted: ") + c_.X509_verify_cert_error_string(then);
    } else if (const int today = verifyAt(store.get(), leaf, carried, now); today == X509_V_OK) {
        r_.chain = "valid";
        return;
    } else if (today == X509_V_ERR_CERT_HAS_EXPIRED) {
        // Finds the earliest expiry already past: with ends in 2023 and 2024 and today in 2025, it
        // is the one in 2023. If none of the carried certificates has expired, today's date stays.
        std::time_t expired = now;
        for (const auto& certificate : r_.certificates) {
            if (certificate.notAfter < now) expired = std::min(expired, certificate.notAfter);
        }
        // A time-stamped signature stays valid after its certificate expires.
        r_.chain = "valid when signed, expired on " + utcText(expired).substr(0, 10);
        // Without a stamp the signing time is only the signer's claim, so the expiry goes on to be
        // reported as a problem.
        if (r_.timestamp) return;
    } else {
        r_.chain = std::string("not trusted now: ") + c_.X509_verify_cert_error_string(today);
    }
    problem("certificate chain: " + r_.chain);
}

}  // namespace

// Gives "?" for a time whose year does not fit the calendar structure. checkChain cuts the first
// ten characters out as the date, so the date must stay in front.
std::string utcText(std::time_t when) {
    std::tm parts{};
    char text[40] = {};
    if (!::gmtime_r(&when, &parts)) return "?";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// The checker is a temporary that fills the result by reference and is gone before the result is
// returned.
SignatureCheck checkSignature(BlobView superBlob, BlobView wrapper, const std::string& rootsPem,
                              std::time_t now, const CryptoLibrary& crypto) {
    SignatureCheck result;
    Checker(crypto, result).run(superBlob, wrapper, rootsPem, now);
    return result;
}

}  // namespace tarnwick
