#pragma once
#include <dlfcn.h>

namespace velkaro {

// A shared library the program loads when it first needs it rather than
// with the program, so that its own dependencies cost nothing at start.
// Opened by its soname, lazily bound, local to its user and never unloaded:
// what it made lives until the program ends. Null when it is missing.
inline void* OpenRuntimeLibrary(const char* soname) {
    return ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

// Sets `function` to the library's symbol `name`; false when it has none.
template <class Function>
bool FindFunction(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace velkaro
