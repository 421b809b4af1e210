#pragma once
// The folders of the user's own that the tool keeps its files in. Windows: the configuration folder
// is %APPDATA%\fabrano, the state, runtime and lock folders %LOCALAPPDATA%\fabrano, the temporary
// folder the system's (GetTempPath).

#include <string>

namespace platform {

// The tool's per-user configuration folder, without a trailing separator: POSIX
// ${XDG_CONFIG_HOME:-$HOME/.config}/fabrano. Empty when the user has no home (HOME unset or "/"),
// so that nothing is ever made at the root of the file system.
std::string UserConfigFolder();

// The tool's per-user state folder (records of its own runs), without a trailing separator: POSIX
// ${XDG_STATE_HOME:-$HOME/.local/state}/fabrano. Empty when the user has no home, as above.
std::string UserStateFolder();

// The tool's per-user folder for the meeting points of its processes (local sockets and their
// locks), without a trailing separator: POSIX $XDG_RUNTIME_DIR/fabrano where that folder is the
// user's and closed to others, else UserLockFolder(); made (0700) when missing. Throws
// platform::Error, saying why, when it is not the user's alone: another user's, open to others, a
// link or no folder, or in a folder where others could put something in its place.
std::string UserRuntimeFolder();

// The tool's per-user folder for locks that every session of the user must find in one place
// (whatever XDG_RUNTIME_DIR says), without a trailing separator: POSIX fabrano-<uid> in the
// temporary folder, made 0700 when missing. When that name is not the user's alone (another user
// took it first), the user's state folder (UserStateFolder), made 0700 when missing, so that no one
// else decides whether the user's runs start. Throws platform::Error naming the folder when
// neither is the user's alone.
std::string UserLockFolder();

// The system's folder for temporary files (POSIX: $TMPDIR, else /tmp), without a trailing separator.
std::string TemporaryFolder();

// Where the settings file named name is kept when no --config names one: beside the program, as
// always, when it is there or the program's folder is the user's to write; else, as for a program
// installed system-wide, in the user's configuration folder (beside the program without a home).
// Windows: beside the program only when the file, or when it is missing the program's folder, is
// the user's or the system's and no other user may write, add to, delete or take it over.
std::string DefaultSettingsFile(const std::string& name);

}  // namespace platform
