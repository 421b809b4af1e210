#pragma once
// Who a file belongs to and who may open it: the security every creator of the tool's files and
// folders passes (its user's alone), and the checks that what is found on disk is the user's own.

#include <windows.h>

#include <accctrl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_access.h"

namespace platform::win32 {

// The security of a new file or folder, set as it is made: its user alone may open it (and, for
// FileAccess::Shared, everyone may read it), whatever the folder above would hand down. A folder's
// grant is inherited by everything made in it, also by the programs the tool starts.
class NewObjectSecurity {
public:
    explicit NewObjectSecurity(FileAccess access = FileAccess::OwnerOnly, bool folder = false);
    // For a named kernel object (mutex, event, file mapping): owned by the user's account, which
    // alone holds rights (the kind's full access), so that no other user can open it.
    explicit NewObjectSecurity(ACCESS_MASK rights);
    NewObjectSecurity(const NewObjectSecurity&) = delete;
    NewObjectSecurity& operator=(const NewObjectSecurity&) = delete;

    // For CreateFileW and CreateDirectoryW, CreateMutexW, CreateEventW and CreateFileMappingW.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
    // Gives the same access to what the handle (opened with WRITE_DAC) reaches; false with
    // GetLastError() set.
    bool ApplyTo(HANDLE object) const;

private:
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Whether sid is the user's: the account the process runs as, or the owner it gives what it
// creates (an administrator's may be the Administrators group).
bool IsUsersSid(PSID sid);

// The owner of what the handle (opened with READ_CONTROL) reaches, as "S-1-5-..." text, and
// whether it is the user's, or other's when other is given; false when the owner cannot be read.
bool OwnedBy(HANDLE object, bool& usersOwn, std::string& ownerText, PSID other = nullptr);

// Whether the owner is the user or the system itself (LocalSystem, Administrators), who need no
// link to reach the user's files: a link of theirs may be followed.
bool OwnedByUserOrSystem(HANDLE object);

// Why the file the handle reaches (opened with READ_CONTROL, not following a link) is not a plain
// file of the user's alone, or of folderOwner's when given, with a single name; nothing when it is.
// The failure is one of Operation::Examine without a name, for the caller to tell as its own
// (Error::As).
std::optional<Error> WhyNotOwnFile(HANDLE file, PSID folderOwner = nullptr);

// Whether the object (opened with READ_CONTROL) is the user's and no one else may open it: its
// access list grants only the user (and the system).
bool IsPrivate(HANDLE object, SE_OBJECT_TYPE type = SE_FILE_OBJECT);

// Why the named kernel object (mutex, event, file mapping; opened with READ_CONTROL) is not the
// user's alone: owned by another account than the process's, or open to anyone but that account,
// the system and the user's own logon session. Nothing when it is the user's alone; otherwise, as
// WhyNotOwnFile, a failure of Operation::Examine without a name.
std::optional<Error> WhyNotOwnKernelObject(HANDLE object);

// Throws platform::Error (Operation::UseSharedObject on name) when WhyNotOwnKernelObject finds the
// object is not the user's alone: another user made it first and may read, forge or hold it.
void RequireOwnKernelObject(HANDLE object, std::string_view name);

// Whether no one but the user and the system could have put what the handle reaches (opened with
// READ_CONTROL) in place or change it: it is owned by the user, the Administrators or the system,
// and its access list grants no one else any of rights (a file's or folder's, generic ones mapped).
bool ClosedToOthers(HANDLE object, ACCESS_MASK rights);

// Gives to (opened with WRITE_DAC) the access list of from (opened with READ_CONTROL), protected
// from the folder's as from's is. False with GetLastError() set.
bool HandOnAccess(HANDLE from, HANDLE to);

// The owner's SID of what the handle reaches, in a buffer of its own; empty when it cannot be read.
std::vector<unsigned char> OwnerSid(HANDLE object);

}  // namespace platform::win32
