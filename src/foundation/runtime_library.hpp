#pragma once

// Shared libraries opened the first time their work comes rather than linked: mapping and
// relocating one costs every start-up its page faults and resident memory, though most runs never
// need it.

#include <string>
#include <type_traits>

namespace tarnwick {

// The library by its file name; nothing, with the reason in problem, when it cannot be opened.
void* openRuntimeLibrary(const char* soname, std::string& problem);

// Binds one function of an opened library by its name. False when the library lacks it; the
// first function missing is the problem named.
bool bindRuntimeFunction(void* library, void*& function, const char* soname, const char* name,
                         std::string& problem);
template <typename Function>
bool bindRuntimeFunction(void* library, Function& function, const char* soname, const char* name,
                         std::string& problem) {
    void* found = nullptr;
    const bool bound = bindRuntimeFunction(library, found, soname, name, problem);
    function = reinterpret_cast<Function>(found);
    return bound;
}

// Closes a library whose functions could not all be bound.
void closeRuntimeLibrary(void* library);

}  // namespace tarnwick
