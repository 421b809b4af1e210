// Libraries loaded at run time, from the program's folder or the system's only: never from the
// current folder or the search path, where anyone could put a library of the same name.

#include "platform/dynamic_library.h"

#include <windows.h>

#include <cctype>

#include "platform/win32/handle.h"

namespace platform {
namespace {

bool HasFolder(const std::string& path) { return path.find_first_of("\\/") != std::string::npos; }

}  // namespace

std::string LibraryFileName(std::string_view baseName) {
    std::string name;
    for (char c : baseName) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name + ".DLL";
}

// A path with a folder loads that file, and what it needs from its own folder and the system's; a
// bare name is looked for in the program's folder, then the system's.
void* OpenLibrary(const std::string& path) {
    const DWORD where = HasFolder(path) ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                        : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    return ::LoadLibraryExW(win32::Wide(path).c_str(), nullptr, where);
}

void CloseLibrary(void* library) {
    if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

void* LibraryEntry(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace platform
