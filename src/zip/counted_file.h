#pragma once
// A GIO file standing for one file added to a cabinet, whose read streams report each block they
// deliver. The cabinet library reads its input files through GIO only when the cabinet is written
// and tells nothing of its progress; counting the bytes it reads lets the maker fill a meter while
// a large backup is packed, and serving them from the file as it was taken when added keeps a file
// renamed or removed meanwhile in the cabinet.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class ReadOnlyFile;
}

namespace compression {

using ReadCounter = std::function<void(std::uint64_t bytes)>;

// A file as it was when added. The cabinet records size and time from here, and exactly size bytes
// are read: from held when the file was kept open, else from the file opened again by path.
struct TakenFile {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::shared_ptr<const platform::ReadOnlyFile> held;
};

// A new reference; counter must outlive every stream read from the file. Reading fails when the
// file ends before size bytes.
GFile* NewCountedFile(std::shared_ptr<const TakenFile> taken, const ReadCounter* counter);

}  // namespace compression
