/*
 * Gives the program its libzip function table, filled at run time. get() and problem() ask
 * loadedOnce for the same type and file name, so the table and the reason for its absence belong
 * together; load() names the functions to bind.
 */
#include "foundation/zip_library.hpp"

#include "foundation/runtime_library.hpp"

namespace tarnwick {

const ZipLibrary* ZipLibrary::get() {
    const auto& loaded = loadedOnce<ZipLibrary>(TARNWICK_LIBZIP_SONAME);
    return loaded.library ? &*loaded.library : nullptr;
}

const std::string& ZipLibrary::problem() {
    return loadedOnce<ZipLibrary>(TARNWICK_LIBZIP_SONAME).problem;
}

std::optional<ZipLibrary> ZipLibrary::load(const char* soname, std::string& problem) {
    return loadRuntimeLibrary<ZipLibrary>(soname, problem, [](ZipLibrary& library, auto bind) {
// One name serves as both the field and the symbol text, so the two cannot drift apart. A new
// function needs a field in the struct and a line here; without the line its pointer is not bound.
#define TARNWICK_BIND(name) bind(library.name, #name)
        TARNWICK_BIND(zip_open);
        TARNWICK_BIND(zip_open_from_source);
        TARNWICK_BIND(zip_source_buffer_create);
        TARNWICK_BIND(zip_source_free);
        TARNWICK_BIND(zip_discard);
        TARNWICK_BIND(zip_get_num_entries);
        TARNWICK_BIND(zip_stat_init);
        TARNWICK_BIND(zip_stat_index);
        TARNWICK_BIND(zip_file_get_external_attributes);
        TARNWICK_BIND(zip_fopen_index);
        TARNWICK_BIND(zip_fread);
        TARNWICK_BIND(zip_fseek);
        TARNWICK_BIND(zip_fclose);
        TARNWICK_BIND(zip_error_init);
        TARNWICK_BIND(zip_error_init_with_code);
        TARNWICK_BIND(zip_error_code_zip);
        TARNWICK_BIND(zip_error_strerror);
        TARNWICK_BIND(zip_error_fini);
#undef TARNWICK_BIND
    });
}

}  // namespace tarnwick
