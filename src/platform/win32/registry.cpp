// The registry on Windows: the real one. Every call opens its key anew, so it reads the current
// state; texts are UTF-16 in the registry and UTF-8 here.

#include <windows.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/registry.h"
#include "platform/text_compare.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

HKEY RootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users: return HKEY_USERS;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
        case RegistryRoot::PerformanceData: return HKEY_PERFORMANCE_DATA;
        case RegistryRoot::DynData: return HKEY_DYN_DATA;
    }
    return HKEY_CURRENT_USER;
}

// The database server's installer and the application server are 32-bit programs, whose keys
// under HKEY_LOCAL_MACHINE\SOFTWARE a 64-bit Windows keeps in the 32-bit view (Wow6432Node): that
// is where this program reads and writes them too, whatever its own build.
REGSAM ViewOf(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? KEY_WOW64_32KEY : 0; }

REGSAM AccessOf(RegistryAccess access) { return access == RegistryAccess::All ? KEY_ALL_ACCESS : KEY_READ; }

// The path with empty steps left out, as the POSIX store reads it: "\\a\\\\b\\" is "a\\b".
std::wstring KeyPath(std::string_view path) {
    std::string clean;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!clean.empty()) clean += '\\';
            clean += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return win32::Wide(clean);
}

std::string FullName(RegistryRoot root, std::string_view path) {
    std::string name(RootName(root));
    if (!path.empty()) name += "\\" + std::string(path);
    return name;
}

Error ReadFailure(RegistryRoot root, std::string_view path, LSTATUS code) {
    return SystemFailure(Operation::ReadRegistry, FullName(root, path), static_cast<int>(code));
}

Error WriteFailure(RegistryRoot root, std::string_view path, LSTATUS code) {
    return SystemFailure(Operation::WriteRegistry, FullName(root, path), static_cast<int>(code));
}

class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key_) ::RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY* Place() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS Open(RegistryRoot root, std::string_view path, REGSAM access, OpenKey& key) {
    return ::RegOpenKeyExW(RootKey(root), KeyPath(path).c_str(), 0, access | ViewOf(root), key.Place());
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A string value's text without the terminating zero the registry keeps (one, when it is there);
// a list of strings keeps its zeros; other types as their bytes.
std::string DataFromRegistry(DWORD type, const std::vector<BYTE>& bytes) {
    if (!IsStringType(type)) return std::string(bytes.begin(), bytes.end());
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::copy_n(bytes.begin(), text.size() * sizeof(wchar_t), reinterpret_cast<BYTE*>(text.data()));
    if (type != REG_MULTI_SZ && !text.empty() && text.back() == L'\0') text.pop_back();
    return win32::Narrow(text);
}

std::vector<BYTE> DataForRegistry(DWORD type, std::string_view data) {
    if (!IsStringType(type)) return std::vector<BYTE>(data.begin(), data.end());
    std::wstring text = win32::Wide(data);
    if (type != REG_MULTI_SZ) text += L'\0';
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t));
}

// The value's type and bytes; nothing when the key has no value of that name.
std::optional<std::pair<DWORD, std::vector<BYTE>>> QueryValue(HKEY key, const std::wstring& name, LSTATUS& status) {
    std::vector<BYTE> bytes(256);
    for (;;) {
        DWORD type = 0;
        auto size = static_cast<DWORD>(bytes.size());
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size);
        if (status == ERROR_MORE_DATA) {
            bytes.resize(size);
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        bytes.resize(size);
        return std::make_pair(type, std::move(bytes));
    }
}

}  // namespace

// Nothing when the key cannot be had with the access asked: missing (without create) or refused.
std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view path, bool create,
                                             RegistryAccess access) {
    OpenKey key;
    LSTATUS status;
    if (create) {
        status = ::RegCreateKeyExW(RootKey(root), KeyPath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   AccessOf(access) | ViewOf(root), nullptr, key.Place(), nullptr);
    } else {
        status = platform::Open(root, path, AccessOf(access), key);
    }
    if (status == ERROR_SUCCESS) return RegistryKey(root, std::string(path));
    if (status == ERROR_ACCESS_DENIED || (!create && status == ERROR_FILE_NOT_FOUND)) return std::nullopt;
    throw create ? WriteFailure(root, path, status) : ReadFailure(root, path, status);
}

// A key that may not be read is there all the same.
bool RegistryKey::Exists(RegistryRoot root, std::string_view path) {
    OpenKey key;
    const LSTATUS status = platform::Open(root, path, KEY_READ, key);
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

std::optional<RegistryValue> RegistryKey::Value(std::string_view name) const {
    OpenKey key;
    LSTATUS status = platform::Open(root_, path_, KEY_QUERY_VALUE, key);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) throw ReadFailure(root_, path_, status);
    auto found = QueryValue(key.Get(), win32::Wide(name), status);
    if (!found) {
        if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
        throw ReadFailure(root_, path_, status);
    }
    return RegistryValue{std::string(name), found->first, DataFromRegistry(found->first, found->second)};
}

// In the registry's order: creation order on Windows (Wine gives name order).
std::vector<RegistryValue> RegistryKey::Values() const {
    OpenKey key;
    LSTATUS status = platform::Open(root_, path_, KEY_QUERY_VALUE, key);
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) throw ReadFailure(root_, path_, status);
    DWORD longestName = 0, longestData = 0;
    status = ::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                                &longestData, nullptr, nullptr);
    if (status != ERROR_SUCCESS) throw ReadFailure(root_, path_, status);
    std::vector<RegistryValue> values;
    std::wstring name(longestName + 1, L'\0');
    std::vector<BYTE> bytes(std::max<DWORD>(longestData, 1));
    for (DWORD index = 0;;) {
        auto nameLength = static_cast<DWORD>(name.size());
        auto size = static_cast<DWORD>(bytes.size());
        DWORD type = 0;
        status = ::RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type, bytes.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA) {  // a value grew since the key was measured
            name.resize(name.size() * 2);
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, size));
            continue;
        }
        if (status != ERROR_SUCCESS) throw ReadFailure(root_, path_, status);
        std::vector<BYTE> data(bytes.begin(), bytes.begin() + size);
        values.push_back(RegistryValue{win32::Narrow(std::wstring_view(name.data(), nameLength)), type,
                                       DataFromRegistry(type, data)});
        ++index;
    }
    return values;
}

// In name order without case, as the header has it; the registry's own order differs for names
// with characters between the upper- and lower-case letters (Wine lowers the case to compare).
std::vector<std::string> RegistryKey::SubKeyNames() const {
    OpenKey key;
    LSTATUS status = platform::Open(root_, path_, KEY_ENUMERATE_SUB_KEYS, key);
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) throw ReadFailure(root_, path_, status);
    std::vector<std::string> names;
    // A key name has at most 255 characters.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(name));
        status = ::RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) throw ReadFailure(root_, path_, status);
        names.push_back(win32::Narrow(std::wstring_view(name, length)));
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return LessIgnoringCase(a, b); });
    return names;
}

// A value that already holds this type and data is not written again.
void RegistryKey::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
    OpenKey key;
    LSTATUS status = platform::Open(root_, path_, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
    if (status != ERROR_SUCCESS) throw WriteFailure(root_, path_, status);
    const std::wstring wideName = win32::Wide(name);
    const std::vector<BYTE> bytes = DataForRegistry(type, data);
    LSTATUS queried;
    if (auto stored = QueryValue(key.Get(), wideName, queried);
        stored && stored->first == type && stored->second == bytes)
        return;
    status = ::RegSetValueExW(key.Get(), wideName.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    if (status != ERROR_SUCCESS) throw WriteFailure(root_, path_, status);
}

}  // namespace platform
