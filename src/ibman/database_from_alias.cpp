/*
 * Resolves an alias to a database path by reading the alias's section from an INI file. It returns
 * the value of the first parameter whose name matches SERVER NAME= in any letter case.
 */
#include "ibman/database_from_alias.h"

#include <algorithm>
#include <cctype>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/user_folders.h"

namespace ibman {
namespace {

std::string AliasFile() {
    std::string file = platform::EnvironmentValue("FABRANO_ALIASES");
    if (!file.empty()) return file;
    std::string config = platform::UserConfigFolder();
    return config.empty() ? config : config + "/aliases.ini";  // no home, no aliases
}

}  // namespace

std::string DatabaseFromAlias(const std::string& aliasName) {
    platform::IniFile aliases(AliasFile());
    auto parameters = aliases.ReadSectionValues(aliasName);
    // The empty-name check comes after the read, so an empty alias is refused whatever the file
    // holds for it.
    if (aliasName.empty() || parameters.empty()) throw platform::Error("Alias not found: " + aliasName);
    const std::string prefix = "SERVER NAME=";
    for (const auto& parameter : parameters) {
        std::string upper = parameter;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The match uses the upper-cased copy, but the value comes from the original line with its
        // case kept. For example, "Server Name=srv:/db/a.gdb" gives "srv:/db/a.gdb", cut to at
        // most 1000 characters.
        if (upper.compare(0, prefix.size(), prefix) == 0) return parameter.substr(prefix.size(), 1000);
    }
    return {};
}

}  // namespace ibman
