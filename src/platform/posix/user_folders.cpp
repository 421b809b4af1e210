#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/own_object.h"
#include "platform/settings_beside_program.h"

namespace platform {

namespace {

// ${variable:-$HOME/underHome}/fabrano; empty without a home.
std::string XdgFolder(const char* variable, const char* underHome) {
    std::string base = EnvironmentValue(variable);
    if (base.empty()) {
        std::string home = EnvironmentValue("HOME");
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        if (home.empty() || home == "/") return {};
        base = home + underHome;
    }
    return base + "/fabrano";
}

// Why the folder, looked at without following a link, is not the user's alone; nothing when it
// is. The failure is one of Operation::Examine without a name, for the caller to tell as its own.
std::optional<Error> WhyNotPrivate(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return SystemFailure(Operation::Examine, "", errno);
    if (!S_ISDIR(info.st_mode)) return Error(Operation::Examine, "", Problem::NotFolder, ErrorKind::Exists);
    if (info.st_uid != ::geteuid())
        return posix::Flaw(Problem::OtherUsersObject, {"uid " + std::to_string(info.st_uid)});
    if ((info.st_mode & 077) != 0) return posix::Flaw(Problem::OpenToOthers);
    return std::nullopt;
}

// Where no one else may rename or delete what the user puts in it: the user's own folder that
// others cannot write, or a folder with the sticky bit (/tmp).
bool KeepsEntriesOfTheUser(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ((info.st_uid == ::geteuid() && (info.st_mode & 022) == 0) || (info.st_mode & S_ISVTX) != 0);
}

// Makes folder (0700) when missing in parent; why it is not, or cannot be, the user's alone, as
// WhyNotPrivate tells it; nothing when it is.
std::optional<Error> WhyNoPrivateFolder(const std::string& parent, const std::string& folder) {
    if (!KeepsEntriesOfTheUser(parent)) return posix::Flaw(Problem::ReplaceableByOthers, {parent});
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return SystemFailure(Operation::Examine, "", errno);
    return WhyNotPrivate(folder);
}

}  // namespace

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

std::string UserLockFolder() {
    const std::string temporary = TemporaryFolder();
    const std::string folder = temporary + "/fabrano-" + std::to_string(::geteuid());
    const std::optional<Error> why = WhyNoPrivateFolder(temporary, folder);
    if (!why) return folder;
    // Another user took the name (or it cannot be had): the user's own state folder, which no one
    // else can take, so that a squatter decides nothing.
    const std::string state = UserStateFolder();
    if (!state.empty()) {
        const std::string stateParent = state.substr(0, state.find_last_of('/'));
        CreateFolderPath(stateParent);
        if (!WhyNoPrivateFolder(stateParent, state)) return state;
    }
    if (state.empty()) throw why->As(Operation::UseFolder, folder);
    throw why->As(Operation::UseEitherFolder, folder, {state});
}

std::string UserRuntimeFolder() {
    // The session's own folder when it is what it should be; else the user's folder for locks.
    const std::string session = EnvironmentValue("XDG_RUNTIME_DIR");
    if (session.empty() || WhyNotPrivate(session)) return UserLockFolder();
    const std::string folder = session + "/fabrano";
    if (const auto why = WhyNoPrivateFolder(session, folder)) throw why->As(Operation::UseFolder, folder);
    return folder;
}

std::string TemporaryFolder() {
    const std::string set = EnvironmentValue("TMPDIR");
    return set.empty() ? "/tmp" : set;
}

bool SettingsBesideTheProgramUsable(const std::string& file, const std::string& programFolder) {
    // Only the user or the system may change it: a file another user could have put or replaced
    // there would choose what is backed up and where the copies go.
    auto closedToOthers = [](const struct stat& info) {
        return (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & 022) == 0;
    };
    struct stat folder {};
    if (::stat(programFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
    struct stat there {};
    if (::lstat(file.c_str(), &there) == 0)
        return S_ISREG(there.st_mode) && closedToOthers(there) &&
               (closedToOthers(folder) || (folder.st_mode & S_ISVTX) != 0);
    return errno == ENOENT && folder.st_uid == ::geteuid() && (folder.st_mode & 022) == 0 &&
           ::access(programFolder.c_str(), W_OK) == 0;
}

}  // namespace platform
