/*
 * Wraps the dynamic loader's calls and turns their failures into texts the caller can log.
 */
#include "foundation/runtime_library.hpp"

#include <dlfcn.h>

#include "foundation/log.hpp"

namespace tarnwick {

std::vector<std::string> runtimeLibraryNames() {
    return {TARNWICK_LIBCRYPTO_SONAME, TARNWICK_LIBZIP_SONAME};
}

void* openRuntimeLibrary(const char* soname, std::string& problem) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the open
    // instead of a later call; RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        problem = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
    }
    return library;
}

bool bindRuntimeFunction(void* library, void*& function, const char* soname, const char* name,
                         std::string& problem) {
    function = ::dlsym(library, name);
    if (function) return true;
    if (problem.empty()) problem = std::string(soname) + " lacks " + name;
    return false;
}

void closeRuntimeLibrary(void* library) {
    ::dlclose(library);
}

void logRuntimeLibraryProblem(const std::string& problem) {
    NSLog("%@", problem);
}

}  // namespace tarnwick
