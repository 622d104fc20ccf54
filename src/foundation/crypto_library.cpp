/*
 * Opens libcrypto at run time and fills a table of function pointers from it. get and problem both
 * go through loadedOnce with the same type and soname, so they report on one outcome: a filled
 * table, or the text saying why there is none. load says how the table is filled, by handing
 * loadRuntimeLibrary a callback that pairs each member with its symbol name. Library calls then go
 * through the members of the table.
 */
#include "foundation/crypto_library.hpp"

#include "foundation/runtime_library.hpp"

namespace tarnwick {

// The pointer refers into the result that loadedOnce holds, so callers borrow it and must not
// delete it. Null means the library could not be loaded, and callers have to check for it before
// using a member.
const CryptoLibrary* CryptoLibrary::get() {
    const auto& loaded = loadedOnce<CryptoLibrary>(TARNWICK_LIBCRYPTO_SONAME);
    return loaded.library ? &*loaded.library : nullptr;
}

// Must name the same type and soname as get, so that the reason belongs to the load that get
// reports on.
const std::string& CryptoLibrary::problem() {
    return loadedOnce<CryptoLibrary>(TARNWICK_LIBCRYPTO_SONAME).problem;
}

std::optional<CryptoLibrary> CryptoLibrary::load(const char* soname, std::string& problem) {
    return loadRuntimeLibrary<CryptoLibrary>(soname, problem,
                                             [](CryptoLibrary& library, auto bind) {
// One identifier supplies both the member and, through #name, the symbol's text, so the two cannot
// drift apart: BIO_free becomes bind(library.BIO_free, "BIO_free"). The members have no default
// values, so a function pointer added to the struct needs a line here too.
#define TARNWICK_BIND(name) bind(library.name, #name)
                                                 TARNWICK_BIND(BIO_new_mem_buf);
                                                 TARNWICK_BIND(BIO_free);
                                                 TARNWICK_BIND(d2i_PKCS7_bio);
                                                 TARNWICK_BIND(PKCS7_free);
                                                 // The stack this returns is the caller's to free,
                                                 // but the certificates in it still belong to the
                                                 // PKCS7 object. OPENSSL_sk_free fits that, as it
                                                 // frees the stack and leaves the elements alone.
                                                 TARNWICK_BIND(PKCS7_get0_signers);
                                                 TARNWICK_BIND(OBJ_obj2nid);
                                                 TARNWICK_BIND(OPENSSL_sk_num);
                                                 TARNWICK_BIND(OPENSSL_sk_value);
                                                 TARNWICK_BIND(OPENSSL_sk_free);
                                                 TARNWICK_BIND(X509_get_subject_name);
                                                 TARNWICK_BIND(X509_NAME_oneline);
                                                 TARNWICK_BIND(X509_NAME_entry_count);
                                                 TARNWICK_BIND(X509_NAME_get_entry);
                                                 TARNWICK_BIND(X509_NAME_ENTRY_get_object);
                                                 TARNWICK_BIND(X509_NAME_ENTRY_get_data);
                                                 TARNWICK_BIND(OBJ_nid2sn);
                                                 TARNWICK_BIND(OBJ_obj2txt);
                                                 TARNWICK_BIND(ASN1_STRING_to_UTF8);
                                                 // Releases memory that libcrypto allocated for the
                                                 // caller, such as the text from ASN1_STRING_to_UTF8;
                                                 // the struct's own free method goes through it.
                                                 TARNWICK_BIND(CRYPTO_free);
                                                 TARNWICK_BIND(ERR_get_error);
                                                 TARNWICK_BIND(ERR_error_string_n);
                                                 TARNWICK_BIND(ERR_clear_error);
                                                 TARNWICK_BIND(EVP_sha1);
                                                 TARNWICK_BIND(EVP_sha256);
                                                 TARNWICK_BIND(EVP_sha384);
                                                 TARNWICK_BIND(EVP_Digest);
                                                 // A digest taken in pieces needs these in order:
                                                 // new, init, the updates, final, then free.
                                                 TARNWICK_BIND(EVP_MD_CTX_new);
                                                 TARNWICK_BIND(EVP_MD_CTX_free);
                                                 TARNWICK_BIND(EVP_DigestInit_ex);
                                                 TARNWICK_BIND(EVP_DigestUpdate);
                                                 TARNWICK_BIND(EVP_DigestFinal_ex);
                                                 TARNWICK_BIND(PKCS7_verify);
                                                 TARNWICK_BIND(PKCS7_get_signer_info);
                                                 TARNWICK_BIND(PKCS7_get_attribute);
                                                 TARNWICK_BIND(d2i_PKCS7);
                                                 TARNWICK_BIND(X509at_get_attr_count);
                                                 TARNWICK_BIND(X509at_get_attr);
                                                 TARNWICK_BIND(X509_ATTRIBUTE_get0_object);
                                                 TARNWICK_BIND(X509_ATTRIBUTE_count);
                                                 TARNWICK_BIND(X509_ATTRIBUTE_get0_type);
                                                 TARNWICK_BIND(ASN1_TIME_to_tm);
                                                 // Creates a separate object that TS_TST_INFO_free
                                                 // has to release. The time and the imprint read from
                                                 // it are borrowed and last only as long as it does.
                                                 TARNWICK_BIND(PKCS7_to_TS_TST_INFO);
                                                 TARNWICK_BIND(TS_TST_INFO_free);
                                                 TARNWICK_BIND(TS_TST_INFO_get_time);
                                                 TARNWICK_BIND(TS_TST_INFO_get_msg_imprint);
                                                 TARNWICK_BIND(TS_MSG_IMPRINT_get_algo);
                                                 TARNWICK_BIND(TS_MSG_IMPRINT_get_msg);
                                                 TARNWICK_BIND(X509_ALGOR_get0);
                                                 TARNWICK_BIND(EVP_get_digestbyname);
                                                 TARNWICK_BIND(ASN1_STRING_get0_data);
                                                 TARNWICK_BIND(ASN1_STRING_length);
                                                 // The caller owns the certificate this returns and
                                                 // releases it with X509_free; the validity dates
                                                 // point into the certificate.
                                                 TARNWICK_BIND(PEM_read_bio_X509);
                                                 TARNWICK_BIND(X509_free);
                                                 TARNWICK_BIND(X509_get0_notBefore);
                                                 TARNWICK_BIND(X509_get0_notAfter);
                                                 TARNWICK_BIND(X509_NAME_get_text_by_NID);
                                                 TARNWICK_BIND(X509_STORE_new);
                                                 TARNWICK_BIND(X509_STORE_free);
                                                 TARNWICK_BIND(X509_STORE_add_cert);
                                                 TARNWICK_BIND(X509_STORE_CTX_new);
                                                 TARNWICK_BIND(X509_STORE_CTX_free);
                                                 // Has to run before the verification time is set
                                                 // through X509_STORE_CTX_get0_param, and both come
                                                 // before X509_verify_cert.
                                                 TARNWICK_BIND(X509_STORE_CTX_init);
                                                 TARNWICK_BIND(X509_STORE_CTX_get0_param);
                                                 TARNWICK_BIND(X509_STORE_CTX_get_error);
                                                 TARNWICK_BIND(X509_VERIFY_PARAM_set_time);
                                                 // Gives 1 only for a chain that verified. An error
                                                 // can give a negative number, so callers must
                                                 // compare with 1 or test for greater than zero.
                                                 TARNWICK_BIND(X509_verify_cert);
                                                 TARNWICK_BIND(X509_verify_cert_error_string);
                                                 TARNWICK_BIND(X509_STORE_CTX_set_verify_cb);
                                                 TARNWICK_BIND(X509_STORE_CTX_get_current_cert);
                                                 TARNWICK_BIND(X509_get_ext_count);
                                                 TARNWICK_BIND(X509_get_ext);
                                                 TARNWICK_BIND(X509_EXTENSION_get_critical);
                                                 TARNWICK_BIND(X509_EXTENSION_get_object);
                                                 TARNWICK_BIND(X509_supported_extension);
#undef TARNWICK_BIND
                                             });
}

}  // namespace tarnwick
