#pragma once
// Files and folders: existence, creation, deletion, name-sorted listings with Windows-style
// attributes, private copies, and files that take their final names only when complete.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Attribute bits with their Windows values.
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeSystem = 0x04;
inline constexpr std::uint32_t kAttributeFolder = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeLink = 0x400;  // a symbolic link (Windows: a reparse point)

struct FolderEntry {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    bool ownedByUser = true;  // the entry itself (a link, not what it points at) is the user's
    // False when the name was listed but could not be looked at (a folder that may be read but not
    // searched): only the hidden bit is set then, and the entry is not taken for the user's.
    bool examined = true;

    bool IsFolder() const { return (attributes & kAttributeFolder) != 0; }
};

bool FileExists(const std::string& path);  // a file, not a folder
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);  // anything at all under that name
// The size of a file in bytes; 0 when it cannot be looked at.
std::uint64_t FileSize(const std::string& path);
// The bytes an ordinary user may still write in the file system that holds folder (the root's
// reserve left out). Throws platform::Error naming the folder when it cannot be looked at.
std::uint64_t FreeSpace(const std::string& folder);

// Creates one folder level, private to the user; false when it could not (it may already exist).
bool CreateFolder(const std::string& path);
// Creates the folder and each missing folder above it, private to the user. What cannot be made
// shows in the write that follows, which names the file.
void CreateFolderPath(const std::string& path);
// Deletes a file; false when it could not.
bool RemoveFile(const std::string& path);
// Deletes what stands at path only when it is a plain file of the user's own: never a link, a
// folder or another user's file put under the name; false when it is not, or could not be deleted.
// Windows looks and deletes through one handle, so that nothing put in its place meanwhile goes.
bool RemoveOwnFile(const std::string& path);
// Deletes an empty folder; false when it could not.
bool RemoveFolder(const std::string& path);
// Creates a new folder, private to the user, named prefix followed by a unique tail; throws
// platform::Error when it cannot. Returns its path.
std::string CreateUniqueFolder(const std::string& prefix);

// Entries of a folder whose names match the Windows mask, sorted by name as NTFS returns them,
// without "." and "..". A folder that cannot be read gives an empty list; a name that cannot be
// looked at is listed unexamined, and one that is gone by then is passed over.
std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view mask = "*");
// Sorts entries by name as NTFS orders them: letters without case, then by the exact name.
void SortByName(std::vector<FolderEntry>& entries);

// Copies source, a plain file (never a link followed or a pipe waited on), to a new file at target
// in a folder private to the user (a work folder): the copy keeps the modification time, is
// readable by the user only and flushed to disk. Throws platform::Error with the reason; a failed
// copy leaves nothing at target.
void CopyToNewFile(const std::string& source, const std::string& target);

// Gives a finished file its final name: the file is flushed to disk, takes the read and write bits
// of the user's own ordinary file it replaces (readable by the user only otherwise) and is renamed
// over the target, replacing a file or a link there, never writing through one; the folder is
// flushed too. Throws platform::Error with the reason, for example when a folder stands at the
// target.
void PublishFile(const std::string& finished, const std::string& target);

// Flushes a file to disk and lets the system forget the copy it keeps in memory, so that the
// next read of it comes from the disk. Throws platform::Error when the file cannot be flushed.
void FlushAndForgetCache(const std::string& path);

// What the program creates from now on is readable and writable by its user only, also files that
// other programs it starts create. Windows: nothing to do, each creation passes the user-only access
// list itself and folders hand it down.
void MakeNewFilesPrivate();

// The folder of the running program, with its trailing separator.
std::string ProgramFolder();

// A value of the process environment, or empty.
std::string EnvironmentValue(const char* name);

}  // namespace platform
