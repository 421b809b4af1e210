#pragma once
// The registry: keys under a root, each holding named, typed values and subkeys. Key names compare
// without case; subkeys enumerate in name order without case, values in creation order.
// Windows: the real registry. POSIX: one text file per root (registry_file.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, PerformanceData, DynData };

// How a key is opened. All (Windows: KEY_ALL_ACCESS) also needs the right to change the key;
// POSIX: a root file whose owner-write bit is clear is a read-only store, whose keys open for
// reading only.
enum class RegistryAccess { Read, All };

// Value types with their Windows numbers.
enum RegistryType : std::uint32_t {
    kRegNone = 0,
    kRegString = 1,
    kRegExpandString = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegDwordBigEndian = 5,
    kRegLink = 6,
    kRegMultiString = 7,
    kRegQword = 11,
};

struct RegistryValue {
    std::string name;  // empty for the key's default value
    std::uint32_t type = kRegString;
    std::string data;  // raw bytes; a string value's text without its terminating zero

    // The data as text: a string value's text, other types' bytes up to the first zero.
    std::string Text() const;
};

// "HKEY_CURRENT_USER" and the other root names.
std::string_view RootName(RegistryRoot root);
std::optional<RegistryRoot> RootFromName(std::string_view name);
// A text as the registry editor's files write it: between double quotes, every backslash and quote
// mark in it preceded by a backslash.
std::string QuotedRegistryText(std::string_view text);

// A path below a root, such as "Software\\Corvanta\\Fabrano". Every call reads the current state,
// every change is stored at once. Operations throw platform::Error when the store cannot be read
// or written.
class RegistryKey {
public:
    // Opens root\path; with create, missing keys along the path are made. Nothing when the key does
    // not exist and create is false.
    // With RegistryAccess::All, also nothing when the key may be read but not changed.
    static std::optional<RegistryKey> Open(RegistryRoot root, std::string_view path, bool create,
                                           RegistryAccess access = RegistryAccess::Read);
    static bool Exists(RegistryRoot root, std::string_view path);

    RegistryRoot Root() const { return root_; }
    const std::string& Path() const { return path_; }

    std::optional<RegistryValue> Value(std::string_view name) const;
    std::vector<RegistryValue> Values() const;
    std::vector<std::string> SubKeyNames() const;

    void SetValue(std::string_view name, std::uint32_t type, std::string_view data);
    void SetString(std::string_view name, std::string_view text) { SetValue(name, kRegString, text); }

private:
    RegistryKey(RegistryRoot root, std::string path) : root_(root), path_(std::move(path)) {}

    RegistryRoot root_;
    std::string path_;
};

}  // namespace platform
