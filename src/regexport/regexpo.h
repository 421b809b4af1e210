#pragma once
// ExportRegistryKey (module regexpo): one registry key with all its values and subkeys, depth
// first, as "REGEDIT4" text: 8-bit, CRLF line ends, the registry editor's old export form, in which
// every value keeps its type and bytes through an import: quoted texts (REG_SZ), "dword:", "hex:"
// (REG_BINARY) and "hex(N):" with the raw bytes for every other type, REG_EXPAND_SZ included.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace regexport {

// Writes root\keyPath into fileName, which appears, readable by the user only, when the export is
// closed. A file that cannot be created means silently no export; an error of the registry while
// reading goes to the caller after the file was closed with what reached it. A key that is
// missing or cannot be opened with full access gives its key line only.
void ExportRegistryKey(platform::RegistryRoot root, std::string_view keyPath, const std::string& fileName);

// What the export reads of one key: its values and subkey names in the registry's order.
struct KeyContents {
    std::vector<platform::RegistryValue> values;
    std::vector<std::string> subKeyNames;
};
// The registry accessor: opens the key at a path below the root (nothing when it cannot be opened
// with full access) and lists it; may throw platform::Error.
using KeyReader = std::function<std::optional<KeyContents>(std::string_view path)>;

// The same export over another accessor (tests reach the registry's error path through it).
void ExportRegistryKey(platform::RegistryRoot root, std::string_view keyPath, const std::string& fileName,
                       const KeyReader& reader);

}  // namespace regexport
