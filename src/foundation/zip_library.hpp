#pragma once

#include <zip.h>

#include <optional>
#include <string>

namespace tarnwick {

// libzip, opened the first time an archive is read rather than linked: it brings OpenSSL's
// libcrypto with it, and the inspector and the facts read no archive. The functions keep the
// library's names.
struct ZipLibrary {
    decltype(&::zip_open) zip_open;
    decltype(&::zip_open_from_source) zip_open_from_source;
    decltype(&::zip_source_buffer_create) zip_source_buffer_create;
    decltype(&::zip_source_free) zip_source_free;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_fseek) zip_fseek;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_error_init) zip_error_init;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_code_zip) zip_error_code_zip;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_fini) zip_error_fini;

    // The library the program was built against, loaded once; nothing when it cannot be.
    static const ZipLibrary* get();
    // Why get() answers nothing ("" when it answers).
    static const std::string& problem();
    // The library of that file name with all of the functions above, or why not.
    static std::optional<ZipLibrary> load(const char* soname, std::string& problem);
};

}  // namespace tarnwick
