/*
 * Matches archive entries against the backup's name and size, and builds the Portuguese messages
 * for an archive that fails its read-back.
 */
#include "zip/read_back.h"

namespace compression {

bool IsRequiredEntry(std::string_view entryName, const RequiredEntry& required) {
    if (entryName == required.name) return true;
    // A longer name must end in the backup's name right after a separator. "dir/b.bak" matches
    // "b.bak", while "xb.bak" does not.
    return entryName.size() > required.name.size() &&
           entryName.substr(entryName.size() - required.name.size()) == required.name &&
           (entryName[entryName.size() - required.name.size() - 1] == '/' ||
            entryName[entryName.size() - required.name.size() - 1] == '\\');
}

int BackupEntryFit(std::string_view entryName, std::uint64_t entrySize, const RequiredEntry& required) {
    // A backup size of 0 accepts an entry of any size.
    if (!IsRequiredEntry(entryName, required) || (required.size && entrySize != required.size)) return 0;
    return entryName == required.name ? 2 : 1;
}

platform::Error DamagedArchive(const std::string& path, const std::string& what) {
    return platform::Error("O arquivo compactado " + path + " não confere ao ser lido de volta: " + what);
}

std::string MissingEntry(const RequiredEntry& required) {
    std::string missing = "não guarda o backup \"" + required.name + "\"";
    // The byte count is added only when the size is known.
    return required.size ? missing + " de " + std::to_string(required.size) + " bytes" : missing;
}

}  // namespace compression
