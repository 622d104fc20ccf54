#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/safestack.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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
    decltype(&::X509_NAME_entry_count) X509_NAME_entry_count;
    decltype(&::X509_NAME_get_entry) X509_NAME_get_entry;
    decltype(&::X509_NAME_ENTRY_get_object) X509_NAME_ENTRY_get_object;
    decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data;
    decltype(&::OBJ_nid2sn) OBJ_nid2sn;
    decltype(&::OBJ_obj2txt) OBJ_obj2txt;
    decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8;
    decltype(&::CRYPTO_free) CRYPTO_free;
    decltype(&::ERR_get_error) ERR_get_error;
    decltype(&::ERR_error_string_n) ERR_error_string_n;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::EVP_sha1) EVP_sha1;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_sha384) EVP_sha384;
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    // Verifying a signature, its signed attributes, its time stamp and its chain.
    decltype(&::PKCS7_verify) PKCS7_verify;
    decltype(&::PKCS7_get_signer_info) PKCS7_get_signer_info;
    decltype(&::PKCS7_get_attribute) PKCS7_get_attribute;
    decltype(&::d2i_PKCS7) d2i_PKCS7;
    decltype(&::X509at_get_attr_count) X509at_get_attr_count;
    decltype(&::X509at_get_attr) X509at_get_attr;
    decltype(&::X509_ATTRIBUTE_get0_object) X509_ATTRIBUTE_get0_object;
    decltype(&::X509_ATTRIBUTE_count) X509_ATTRIBUTE_count;
    decltype(&::X509_ATTRIBUTE_get0_type) X509_ATTRIBUTE_get0_type;
    decltype(&::ASN1_TIME_to_tm) ASN1_TIME_to_tm;
    decltype(&::PKCS7_to_TS_TST_INFO) PKCS7_to_TS_TST_INFO;
    decltype(&::TS_TST_INFO_free) TS_TST_INFO_free;
    decltype(&::TS_TST_INFO_get_time) TS_TST_INFO_get_time;
    decltype(&::TS_TST_INFO_get_msg_imprint) TS_TST_INFO_get_msg_imprint;
    decltype(&::TS_MSG_IMPRINT_get_algo) TS_MSG_IMPRINT_get_algo;
    decltype(&::TS_MSG_IMPRINT_get_msg) TS_MSG_IMPRINT_get_msg;
    decltype(&::X509_ALGOR_get0) X509_ALGOR_get0;
    decltype(&::EVP_get_digestbyname) EVP_get_digestbyname;
    decltype(&::ASN1_STRING_get0_data) ASN1_STRING_get0_data;
    decltype(&::ASN1_STRING_length) ASN1_STRING_length;
    decltype(&::PEM_read_bio_X509) PEM_read_bio_X509;
    decltype(&::X509_free) X509_free;
    decltype(&::X509_get0_notBefore) X509_get0_notBefore;
    decltype(&::X509_get0_notAfter) X509_get0_notAfter;
    decltype(&::X509_NAME_get_text_by_NID) X509_NAME_get_text_by_NID;
    decltype(&::X509_STORE_new) X509_STORE_new;
    decltype(&::X509_STORE_free) X509_STORE_free;
    decltype(&::X509_STORE_add_cert) X509_STORE_add_cert;
    decltype(&::X509_STORE_CTX_new) X509_STORE_CTX_new;
    decltype(&::X509_STORE_CTX_free) X509_STORE_CTX_free;
    decltype(&::X509_STORE_CTX_init) X509_STORE_CTX_init;
    decltype(&::X509_STORE_CTX_get0_param) X509_STORE_CTX_get0_param;
    decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
    decltype(&::X509_VERIFY_PARAM_set_time) X509_VERIFY_PARAM_set_time;
    decltype(&::X509_verify_cert) X509_verify_cert;
    decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string;
    decltype(&::X509_STORE_CTX_set_verify_cb) X509_STORE_CTX_set_verify_cb;
    decltype(&::X509_STORE_CTX_get_current_cert) X509_STORE_CTX_get_current_cert;
    decltype(&::X509_get_ext_count) X509_get_ext_count;
    decltype(&::X509_get_ext) X509_get_ext;
    decltype(&::X509_EXTENSION_get_critical) X509_EXTENSION_get_critical;
    decltype(&::X509_EXTENSION_get_object) X509_EXTENSION_get_object;
    decltype(&::X509_supported_extension) X509_supported_extension;

    // The library the program was built against, loaded once; nothing when it cannot be.
    static const CryptoLibrary* get();
    // Why get() answers nothing ("" when it answers).
    static const std::string& problem();
    // The library of that file name with all of the functions above, or why not.
    static std::optional<CryptoLibrary> load(const char* soname, std::string& problem);

    void free(void* memory) const { CRYPTO_free(memory, OPENSSL_FILE, OPENSSL_LINE); }
};

}  // namespace tarnwick
