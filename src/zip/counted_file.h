#pragma once
// A GIO file over a local path whose read streams report each block they deliver. The cabinet
// library reads its input files through GIO and tells nothing of its progress; counting the
// bytes it reads is what lets the maker fill a meter while a large backup is packed.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>

namespace compression {

using ReadCounter = std::function<void(std::uint64_t bytes)>;

// A new reference; counter must outlive every stream read from the file.
GFile* NewCountedFile(const std::string& path, const ReadCounter* counter);

}  // namespace compression
