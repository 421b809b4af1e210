#pragma once
// Where the database server's backup tool lives: the servers' installation keys in the registry
// first, then the places the platform names (the vendor's installation folders, the search path).

#include <string>

namespace ibman {

// The tool's file name on this platform ("gbak.exe" on Windows, "gbak" elsewhere).
const char* BackupToolName();

// The folder that holds the tool, without a trailing separator; clientFolder tells whether a Yaffil
// installation had no tool under its bin folder. Throws "Interbase not installed".
std::string FindBackupToolFolder(bool& clientFolder);

}  // namespace ibman
