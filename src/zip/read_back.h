#pragma once
// What reading a ZIP archive or a cabinet share, back after packing or to take the backup out: the
// backup that must be in it, and the words for an archive that does not hold up.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace compression {

// The backup an archive must hold: its name without folders, and its size on disk (0: not known).
struct RequiredEntry {
    std::string name;
    std::uint64_t size = 0;
};

// The entry is the backup's: its bare name, or a path that ends in it (entries that keep folders:
// a ZIP archive separates them with '/', a cabinet with '\\').
bool IsRequiredEntry(std::string_view entryName, const RequiredEntry& required);

// How well an entry fits the backup, to pick it among others: 0 not at all (another name, or a
// size other than backup.size when that is known), 1 a path that ends in its name, 2 its bare name.
int BackupEntryFit(std::string_view entryName, std::uint64_t entrySize, const RequiredEntry& required);

// "O arquivo compactado <path> não confere ao ser lido de volta: <what>"
platform::Error DamagedArchive(const std::string& path, const std::string& what);

// How a reader says that the archive at path does not hold up: DamagedArchive for the read-back,
// ExtractionFailed for taking the backup out.
using ArchiveFailure = platform::Error (*)(const std::string& path, const std::string& what);

// What to say when no entry is the backup's.
std::string MissingEntry(const RequiredEntry& required);

}  // namespace compression
