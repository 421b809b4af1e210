#pragma once
// The zip library, loaded while a TZipFile lives. The program's own folder is searched first, so
// an installed copy never depends on the library search path. Without the library or its entry
// point there is nothing to pack with: the error is shown, and the constructor throws
// platform::Error with the same text.

#include <cstdint>

#include "zip/zip_command_record.h"

namespace compression {

class DzipLibrary {
public:
    DzipLibrary();
    ~DzipLibrary();
    DzipLibrary(const DzipLibrary&) = delete;
    DzipLibrary& operator=(const DzipLibrary&) = delete;

    std::int32_t Call(ZipCommandRecord* command) const { return entry_(command); }

private:
    void* module_ = nullptr;
    DzipEntry entry_ = nullptr;
};

}  // namespace compression
