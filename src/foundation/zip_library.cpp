#include "foundation/zip_library.hpp"

#include "foundation/log.hpp"
#include "foundation/runtime_library.hpp"

namespace tarnwick {
namespace {

struct Loaded {
    std::string problem;
    std::optional<ZipLibrary> library;
};

const Loaded& loaded() {
    static const Loaded once = [] {
        Loaded result;
        result.library = ZipLibrary::load(TARNWICK_LIBZIP_SONAME, result.problem);
        if (!result.library) NSLog("%@", result.problem);
        return result;
    }();
    return once;
}

}  // namespace

const ZipLibrary* ZipLibrary::get() {
    const auto& library = loaded().library;
    return library ? &*library : nullptr;
}

const std::string& ZipLibrary::problem() {
    return loaded().problem;
}

std::optional<ZipLibrary> ZipLibrary::load(const char* soname, std::string& problem) {
    problem.clear();
    void* handle = openRuntimeLibrary(soname, problem);
    if (!handle) return std::nullopt;
    ZipLibrary library{};
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        complete = bindRuntimeFunction(handle, function, soname, name, problem) && complete;
    };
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
    if (!complete) {
        closeRuntimeLibrary(handle);
        return std::nullopt;
    }
    return library;
}

}  // namespace tarnwick
