/*
 * Loads shared libraries with dlopen, resolving every symbol at once and keeping them local; a
 * null library is passed over by close and lookup.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

std::string LibraryFileName(std::string_view baseName) { return "lib" + std::string(baseName) + ".so"; }

void* OpenLibrary(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void CloseLibrary(void* library) {
    if (library) ::dlclose(library);
}

void* LibraryEntry(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

}  // namespace platform
