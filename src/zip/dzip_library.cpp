#include "zip/dzip_library.h"

#include <cstdlib>

#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "zip/show_zip_error.h"

namespace compression {
namespace {

#ifdef _WIN32
constexpr const char* kLibraryFileName = "DZIP32.DLL";
#else
constexpr const char* kLibraryFileName = "libdzip32.so";
#endif

[[noreturn]] void Fail(const char* message) {
    ShowZipError(message);
    std::exit(1);
}

}  // namespace

DzipLibrary::DzipLibrary() {
    module_ = platform::OpenLibrary(platform::ProgramFolder() + kLibraryFileName);
    if (!module_) module_ = platform::OpenLibrary(kLibraryFileName);
    if (!module_) Fail("Could not load DZIP32.DLL!");
    entry_ = reinterpret_cast<DzipEntry>(platform::LibraryEntry(module_, "dzip"));
    if (!entry_) Fail("Could not load dzip function!");
}

DzipLibrary::~DzipLibrary() { platform::CloseLibrary(module_); }

}  // namespace compression
