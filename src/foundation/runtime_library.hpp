#pragma once

// Shared libraries opened the first time their work comes rather than linked: mapping and
// relocating one costs every start-up its page faults and resident memory, though most runs never
// need it. A library is a struct of function pointers with the library's own names, bound by
// loadRuntimeLibrary and loaded once by loadedOnce.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tarnwick {

// The file names of the libraries the program opens this way, whether opened yet or not.
std::vector<std::string> runtimeLibraryNames();

// The library by its file name; nothing, with the reason in problem, when it cannot be opened.
void* openRuntimeLibrary(const char* soname, std::string& problem);
// Binds one function of an opened library by its name. False when the library lacks it; the
// first function missing is the problem named.
bool bindRuntimeFunction(void* library, void*& function, const char* soname, const char* name,
                         std::string& problem);
// Closes a library whose functions could not all be bound.
void closeRuntimeLibrary(void* library);
// Logs why a library the program needs could not be loaded.
void logRuntimeLibraryProblem(const std::string& problem);

// Opens the library and has bindAll(library, bind) bind each function with bind(pointer, name):
// the library with every function bound, or nothing with the first reason why not.
template <typename Library, typename BindAll>
std::optional<Library> loadRuntimeLibrary(const char* soname, std::string& problem,
                                          BindAll bindAll) {
    problem.clear();
    void* handle = openRuntimeLibrary(soname, problem);
    if (!handle) return std::nullopt;
    Library library{};
    bool complete = true;
    bindAll(library, [&](auto& function, const char* name) {
        void* found = nullptr;
        complete = bindRuntimeFunction(handle, found, soname, name, problem) && complete;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
    });
    if (!complete) {
        closeRuntimeLibrary(handle);
        return std::nullopt;
    }
    return library;
}

// The library of that file name, loaded by Library::load the first time it is asked for, and why
// it could not be ("" when it could).
template <typename Library>
struct LoadedLibrary {
    std::optional<Library> library;
    std::string problem;
};
template <typename Library>
const LoadedLibrary<Library>& loadedOnce(const char* soname) {
    static const LoadedLibrary<Library> once = [soname] {
        LoadedLibrary<Library> loaded;
        loaded.library = Library::load(soname, loaded.problem);
        if (!loaded.library) logRuntimeLibraryProblem(loaded.problem);
        return loaded;
    }();
    return once;
}

}  // namespace tarnwick
