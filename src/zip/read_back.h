#pragma once
// What the read-back of a ZIP archive and of a cabinet share: the backup that must be in it, and
// the words for an archive that does not hold up.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace compression {

// The backup an archive must hold: its name without folders, and its size on disk.
struct RequiredEntry {
    std::string name;
    std::uint64_t size = 0;
};

// The entry is the backup's: its bare name, or a path that ends in it (entries that keep folders).
bool IsRequiredEntry(std::string_view entryName, const RequiredEntry& required);

// "O arquivo compactado <path> não confere ao ser lido de volta: <what>"
platform::Error DamagedArchive(const std::string& path, const std::string& what);

// What to say when no entry is the backup's.
std::string MissingEntry(const RequiredEntry& required);

}  // namespace compression
