/*
 * Checks and sets who owns, and who may open, files and kernel objects, so that the tool only uses
 * what belongs to the current user. The account, the token's default owner and the logon session's
 * SID are read from the process token once and kept as byte copies. Security wraps GetSecurityInfo
 * and frees its descriptor, and GrantsOnly walks an access list through a predicate; the WhyNot,
 * IsPrivate and ClosedToOthers checks are built from these two. NewObjectSecurity builds a
 * protected list for creating objects or for ApplyTo. Failures return Error values without a path,
 * and RequireOwnKernelObject adds the name and throws.
 */
#include "platform/win32/owner_only.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/error.h"
#include "platform/win32/handle.h"

namespace platform::win32 {
namespace {

// Copies the bytes so the SID outlives the token buffer or the LocalFree'd memory it points into.
// A null or malformed SID gives an empty vector, which AsSid turns back into null.
std::vector<unsigned char> CopyOfSid(PSID sid) {
    if (sid == nullptr || !::IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// The first query has no buffer and only learns the size. Any failure gives an empty vector. The
// SID is copied out because it points inside buffer, which is freed on return.
std::vector<unsigned char> TokenSid(TOKEN_INFORMATION_CLASS what) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), what, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.Get(), what, buffer.data(), size, &size)) return {};
    return CopyOfSid(what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
}

// The logon session's own SID among the token's groups: the system's default access lists grant it
// to every process of that logon, which only the user's processes are.
std::vector<unsigned char> LogonSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.Get(), TokenGroups, buffer.data(), size, &size)) return {};
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    // The first group flagged as a logon id is taken. A token with none gives an empty vector,
    // which then matches no grantee.
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if ((groups->Groups[i].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID)
            return CopyOfSid(groups->Groups[i].Sid);
    return {};
}

// The process's account, the owner it gives new objects and its logon session, looked up once.
struct UserSids {
    std::vector<unsigned char> user = TokenSid(TokenUser);
    std::vector<unsigned char> owner = TokenSid(TokenOwner);
    std::vector<unsigned char> logon = LogonSid();
};

// The token is read only on the first call; every later call returns those same values.
const UserSids& Users() {
    static const UserSids sids;
    return sids;
}

// An empty vector becomes null, so SameSid rejects it. The const_cast only satisfies the Win32
// signature, and the bytes are only read.
PSID AsSid(const std::vector<unsigned char>& sid) {
    return sid.empty() ? nullptr : const_cast<unsigned char*>(sid.data());
}

// A null on either side never matches, so two SIDs that both failed to read are not taken as
// equal.
bool SameSid(PSID a, PSID b) { return a != nullptr && b != nullptr && ::EqualSid(a, b); }

std::vector<unsigned char> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    // Room for the largest SID, then shrunk to the size the call reports, so size() is the SID's
    // true length when lists are sized.
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

bool IsLocalSystem(PSID sid) { return sid != nullptr && ::IsWellKnownSid(sid, WinLocalSystemSid); }

// The system's own accounts, which need no planted file to do anything: LocalSystem, the
// Administrators and the installer service (TrustedInstaller) that owns what Windows installs.
bool IsSystemOrAdministrators(PSID sid) {
    // Parsed once into owned bytes. If parsing fails the vector stays empty and SameSid matches
    // nothing.
    static const std::vector<unsigned char> installer = [] {
        PSID sid = nullptr;
        std::vector<unsigned char> copy;
        if (::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &sid)) {
            copy = CopyOfSid(sid);
            ::LocalFree(sid);
        }
        return copy;
    }();
    return IsLocalSystem(sid) || (sid != nullptr && ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) ||
           SameSid(sid, AsSid(installer));
}

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    // "?" stands in the error texts when the SID cannot be turned into text.
    if (!::ConvertSidToStringSidW(sid, &text)) return "?";
    std::string narrow = Narrow(text);
    ::LocalFree(text);
    return narrow;
}

// The security descriptor of what the handle reaches, freed with it.
class Security {
public:
    // Only the parts asked for are filled; the rest stay null. Owner and Dacl point inside
    // descriptor_, so they are valid only while this object lives. Copying is deleted so the
    // descriptor is freed once.
    Security(HANDLE object, SECURITY_INFORMATION what, SE_OBJECT_TYPE type = SE_FILE_OBJECT) {
        error_ = ::GetSecurityInfo(object, type, what, &owner_, nullptr, &dacl_, nullptr, &descriptor_);
    }
    ~Security() { ::LocalFree(descriptor_); }
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;

    bool Read() const { return error_ == ERROR_SUCCESS; }
    DWORD ErrorCode() const { return error_; }
    PSID Owner() const { return owner_; }
    PACL Dacl() const { return dacl_; }
    // True when the list takes no entries inherited from the parent folder.
    bool DaclProtected() const {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return ::GetSecurityDescriptorControl(descriptor_, &control, &revision) && (control & SE_DACL_PROTECTED);
    }

private:
    DWORD error_ = ERROR_SUCCESS;
    PSID owner_ = nullptr;
    PACL dacl_ = nullptr;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Sets the access list of one file as given, the system's plain call: the one that walks the
// inheritance (SetSecurityInfo) is not needed for a file, and Wine mistakes what it sets.
bool SetAccessList(HANDLE object, PACL dacl, bool protectedFromFolder) {
    // The descriptor only points at dacl, which must stay valid through the call. The protected
    // bit decides whether the parent's inherited entries are shut out or let back in.
    SECURITY_DESCRIPTOR descriptor{};
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    if (protectedFromFolder) ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (protectedFromFolder ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return ::SetKernelObjectSecurity(object, what, &descriptor) != 0;
}

// Whether every access the list allows (denials aside: they only take away) goes to a grantee
// allowed accepts; a missing list (everyone may do anything) never passes.
template <typename Accept>
bool GrantsOnly(PACL dacl, Accept allowed) {
    // A null list grants everyone everything, so it fails rather than passing with no entries.
    if (dacl == nullptr) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return false;
        // Inherit-only entries apply to children, not to this object, so they grant nothing here.
        if (ace->AceType == ACCESS_DENIED_ACE_TYPE || (ace->AceFlags & INHERIT_ONLY_ACE)) continue;
        // Any other entry type is not understood here and fails the check rather than being
        // skipped.
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* allowedAce = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!allowed(PSID(&allowedAce->SidStart), allowedAce->Mask)) return false;
    }
    return true;
}

// What makes something found not the user's own, told without a name: whoever asked names it.
Error Flaw(Problem problem, std::vector<std::string> arguments = {}) {
    // The path is left empty; callers add it with As, as RequireOwnKernelObject does.
    return Error(Operation::Examine, "", problem, ErrorKind::AccessDenied, std::move(arguments));
}

}  // namespace

// Makes one allow entry for the account, sized as the ACL header plus one ACE, the SID and 16
// spare bytes. When the account cannot be read, the list stays empty: it grants nothing, unlike a
// null list.
NewObjectSecurity::NewObjectSecurity(ACCESS_MASK rights) {
    const std::vector<unsigned char>& user = Users().user;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + user.size() + 16);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION);
    if (!user.empty()) ::AddAccessAllowedAce(acl, ACL_REVISION, rights, AsSid(user));
    ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    // The account itself, not the token's default owner (an administrator's is the group).
    if (!user.empty()) ::SetSecurityDescriptorOwner(&descriptor_, AsSid(user), FALSE);
    ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
    ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    // Handles made with these attributes are not inherited by child processes. attributes_ points
    // at descriptor_, which points into acl_, so this object must live until the creating call
    // returns.
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

NewObjectSecurity::NewObjectSecurity(FileAccess access, bool folder) {
    const std::vector<unsigned char>& user = Users().user;
    const std::vector<unsigned char> everyone = WellKnownSid(WinWorldSid);
    const DWORD inherit = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    // SidStart's DWORD is subtracted because the SID's own bytes take its place.
    const DWORD aceSize = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    // No owner is set here, so the system gives its default. Example: a Private file gets one
    // entry granting the user full access; a Shared folder gets two entries, both inherited by
    // files and subfolders.
    acl_.resize(sizeof(ACL) + 2 * aceSize + user.size() + everyone.size() + 16);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION);
    if (!user.empty()) ::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, AsSid(user));
    if (access == FileAccess::Shared && !everyone.empty())
        ::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, AsSid(everyone));
    ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
    ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

bool NewObjectSecurity::ApplyTo(HANDLE object) const {
    // Protected, so the parent folder's entries stop flowing in after creation.
    return SetAccessList(object, reinterpret_cast<PACL>(const_cast<unsigned char*>(acl_.data())), true);
}

// The default owner counts too; for an elevated process it is the Administrators group.
bool IsUsersSid(PSID sid) { return SameSid(sid, AsSid(Users().user)) || SameSid(sid, AsSid(Users().owner)); }

// Returns false only when no owner can be read. Otherwise usersOwn tells whether the owner is the
// user's, or equals other when other is given.
bool OwnedBy(HANDLE object, bool& usersOwn, std::string& ownerText, PSID other) {
    Security security(object, OWNER_SECURITY_INFORMATION);
    if (!security.Read() || security.Owner() == nullptr) return false;
    usersOwn = other != nullptr ? SameSid(security.Owner(), other) : IsUsersSid(security.Owner());
    ownerText = SidText(security.Owner());
    return true;
}

bool OwnedByUserOrSystem(HANDLE object) {
    Security security(object, OWNER_SECURITY_INFORMATION);
    if (!security.Read() || security.Owner() == nullptr) return false;
    PSID owner = security.Owner();
    // The installer service is not accepted here, unlike in IsSystemOrAdministrators.
    return IsUsersSid(owner) || IsLocalSystem(owner) || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
}

// The checks run in order and the first failing one is reported. Example: the user's own file with
// two hard links gives SeveralNames with "2". A null folderOwner accepts only the user's own
// owners.
std::optional<Error> WhyNotOwnFile(HANDLE file, PSID folderOwner) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return SystemFailure(Operation::Examine, "", static_cast<int>(::GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Flaw(Problem::IsLink);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Flaw(Problem::NotPlainFile, {FileTypeName(FileType::Folder)});
    if (::GetFileType(file) != FILE_TYPE_DISK) return Flaw(Problem::NotPlainFile);
    Security security(file, OWNER_SECURITY_INFORMATION);
    if (!security.Read()) return SystemFailure(Operation::Examine, "", static_cast<int>(security.ErrorCode()));
    if (!IsUsersSid(security.Owner()) && !SameSid(security.Owner(), folderOwner))
        return Flaw(Problem::OtherUsersObject, {SidText(security.Owner())});
    if (info.nNumberOfLinks != 1) return Flaw(Problem::SeveralNames, {std::to_string(info.nNumberOfLinks)});
    return std::nullopt;
}

// Any rights at all given to a grantee other than the account or LocalSystem make it not private.
// The logon session is not accepted here.
bool IsPrivate(HANDLE object, SE_OBJECT_TYPE type) {
    Security security(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, type);
    if (!security.Read() || !IsUsersSid(security.Owner())) return false;
    return GrantsOnly(security.Dacl(), [](PSID grantee, ACCESS_MASK) {
        return SameSid(grantee, AsSid(Users().user)) || IsLocalSystem(grantee);
    });
}

std::optional<Error> WhyNotOwnKernelObject(HANDLE object) {
    Security security(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, SE_KERNEL_OBJECT);
    if (!security.Read()) return SystemFailure(Operation::Examine, "", static_cast<int>(security.ErrorCode()));
    // Only the account itself passes, not the token's default owner.
    if (!SameSid(security.Owner(), AsSid(Users().user)))
        return security.Owner() ? Flaw(Problem::OtherUsersObject, {SidText(security.Owner())})
                                : Flaw(Problem::OtherUsersObject);
    const bool closed = GrantsOnly(security.Dacl(), [](PSID grantee, ACCESS_MASK) {
        return SameSid(grantee, AsSid(Users().user)) || SameSid(grantee, AsSid(Users().logon)) ||
               IsLocalSystem(grantee);
    });
    if (closed) return std::nullopt;
    return Flaw(Problem::OpenToOthers);
}

void RequireOwnKernelObject(HANDLE object, std::string_view name) {
    if (const auto flaw = WhyNotOwnKernelObject(object)) throw flaw->As(Operation::UseSharedObject, std::string(name));
}

// Others may appear in the list as long as none of their entries holds any of rights.
bool ClosedToOthers(HANDLE object, ACCESS_MASK rights) {
    Security security(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    if (!security.Read() || (!IsUsersSid(security.Owner()) && !IsSystemOrAdministrators(security.Owner())))
        return false;
    return GrantsOnly(security.Dacl(), [rights](PSID grantee, ACCESS_MASK mask) {
        GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        ::MapGenericMask(&mask, &mapping);
        return (mask & rights) == 0 || IsUsersSid(grantee) || IsSystemOrAdministrators(grantee);
    });
}

bool HandOnAccess(HANDLE from, HANDLE to) {
    Security security(from, DACL_SECURITY_INFORMATION);
    if (!security.Read()) {
        ::SetLastError(security.ErrorCode());
        return false;
    }
    return SetAccessList(to, security.Dacl(), security.DaclProtected());
}

std::vector<unsigned char> OwnerSid(HANDLE object) {
    Security security(object, OWNER_SECURITY_INFORMATION);
    // The copy outlives the descriptor freed with security. It is empty when the owner cannot be
    // read.
    return security.Read() ? CopyOfSid(security.Owner()) : std::vector<unsigned char>();
}

}  // namespace platform::win32
