#include "zip/dzip_library.h"

#include "platform/dynamic_library.h"
#include "platform/error.h"
#include "platform/files.h"
#include "zip/show_zip_error.h"

namespace compression {
namespace {

// Shown as the zip binding always showed it, then handed to the run as its failure.
[[noreturn]] void Fail(const char* message) {
    ShowZipError(message);
    throw platform::Error(message);
}

}  // namespace

DzipLibrary::DzipLibrary() {
    const std::string fileName = platform::LibraryFileName("dzip32");
    module_ = platform::OpenLibrary(platform::ProgramFolder() + fileName);
    if (!module_) module_ = platform::OpenLibrary(fileName);
    if (!module_) Fail("Could not load DZIP32.DLL!");
    entry_ = reinterpret_cast<DzipEntry>(platform::LibraryEntry(module_, "dzip"));
    if (!entry_) {
        platform::CloseLibrary(module_);  // the destructor does not run for a constructor that throws
        Fail("Could not load dzip function!");
    }
}

DzipLibrary::~DzipLibrary() { platform::CloseLibrary(module_); }

}  // namespace compression
