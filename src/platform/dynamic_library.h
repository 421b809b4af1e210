#pragma once
// Libraries loaded while the program runs, and the addresses of their entry points.

#include <string>
#include <string_view>

namespace platform {

// The file name of the library called baseName on this system: "libdzip32.so" for "dzip32" on
// POSIX ("DZIP32.DLL" on Windows).
std::string LibraryFileName(std::string_view baseName);

// Loads a library file; null when it cannot be loaded. Each load must be matched by one
// CloseLibrary, and the library stays in memory until the last one.
void* OpenLibrary(const std::string& path);
void CloseLibrary(void* library);

// Address of an exported entry point, or null when the library has none of that name.
void* LibraryEntry(void* library, const char* name);

}  // namespace platform
