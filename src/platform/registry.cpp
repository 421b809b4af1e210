/*
 * Maps registry roots to their HKEY names in both directions through one table. Quotes text the
 * way registry editor files do. Cuts a value's bytes at the first zero to give its text.
 */
#include "platform/registry.h"

#include <array>
#include <cctype>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<RegistryRoot, std::string_view>, 7> kRootNames{{
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::Users, "HKEY_USERS"},
    {RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG"},
    {RegistryRoot::PerformanceData, "HKEY_PERFORMANCE_DATA"},
    {RegistryRoot::DynData, "HKEY_DYN_DATA"},
}};

}  // namespace

std::string RegistryValue::Text() const {
    auto end = data.find('\0');
    return end == std::string::npos ? data : data.substr(0, end);
}

std::string_view RootName(RegistryRoot root) {
    for (const auto& [value, name] : kRootNames)
        if (value == root) return name;
    // A root value that is not in the table yields an empty name.
    return {};
}

std::string QuotedRegistryText(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // For example, a\b"c becomes "a\\b\"c".
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<RegistryRoot> RootFromName(std::string_view name) {
    for (const auto& [value, rootName] : kRootNames) {
        if (rootName.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == rootName[i];
        if (same) return value;
    }
    return std::nullopt;
}

}  // namespace platform
