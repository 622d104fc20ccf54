#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>

#include <optional>
#include <string>

namespace tarnwick {

// OpenSSL's libcrypto, opened the first time a signature or a file digest is needed rather than
// linked: most runs need neither, and mapping and relocating the library cost every
// start-up over a hundred page faults and about 1.4 MiB of resident memory. The functions keep
// the library's names; its macros (sk_X509_num, PKCS7_type_is_signed, OPENSSL_free) are spelt
// out with them by the callers.
struct CryptoLibrary {
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf;
    decltype(&::BIO_free) BIO_free;
    decltype(&::d2i_PKCS7_bio) d2i_PKCS7_bio;
    decltype(&::PKCS7_free) PKCS7_free;
    decltype(&::PKCS7_get0_signers) PKCS7_get0_signers;
    decltype(&::OBJ_obj2nid) OBJ_obj2nid;
    decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
    decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
    decltype(&::OPENSSL_sk_free) OPENSSL_sk_free;
    decltype(&::X509_get_subject_name) X509_get_subject_name;
    decltype(&::X509_NAME_oneline) X509_NAME_oneline;
    decltype(&::CRYPTO_free) CRYPTO_free;
    decltype(&::ERR_get_error) ERR_get_error;
    decltype(&::ERR_error_string_n) ERR_error_string_n;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::EVP_sha1) EVP_sha1;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_sha384) EVP_sha384;
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_md5) EVP_md5;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;

    // The library the program was built against, loaded once; nothing when it cannot be.
    static const CryptoLibrary* get();
    // Why get() answers nothing ("" when it answers).
    static const std::string& problem();
    // The library of that file name with all of the functions above, or why not.
    static std::optional<CryptoLibrary> load(const char* soname, std::string& problem);

    void free(void* memory) const { CRYPTO_free(memory, OPENSSL_FILE, OPENSSL_LINE); }
};

}  // namespace tarnwick
