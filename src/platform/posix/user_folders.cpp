#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/posix/descriptor.h"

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

// Why the folder, looked at without following a link, is not the user's alone; empty when it is.
std::string WhyNotPrivate(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return "não pôde ser examinada: " + SystemErrorText(errno);
    if (!S_ISDIR(info.st_mode)) return "não é uma pasta";
    if (info.st_uid != ::geteuid()) return "é de outro usuário (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & 077) != 0) return "está aberta a outros usuários";
    return "";
}

// Where no one else may rename or delete what the user puts in it: the user's own folder that
// others cannot write, or a folder with the sticky bit (/tmp).
bool KeepsEntriesOfTheUser(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ((info.st_uid == ::geteuid() && (info.st_mode & 022) == 0) || (info.st_mode & S_ISVTX) != 0);
}

// Makes folder (0700) when missing in parent; why it is not, or cannot be, the user's alone, empty
// when it is.
std::string WhyNoPrivateFolder(const std::string& parent, const std::string& folder) {
    if (!KeepsEntriesOfTheUser(parent)) return "está numa pasta (" + parent + ") onde outros usuários podem trocá-la";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "não pôde ser criada: " + SystemErrorText(errno);
    return WhyNotPrivate(folder);
}

}  // namespace

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

std::string UserLockFolder() {
    const std::string temporary = TemporaryFolder();
    const std::string folder = temporary + "/fabrano-" + std::to_string(::geteuid());
    const std::string why = WhyNoPrivateFolder(temporary, folder);
    if (why.empty()) return folder;
    // Another user took the name (or it cannot be had): the user's own state folder, which no one
    // else can take, so that a squatter decides nothing.
    const std::string state = UserStateFolder();
    if (!state.empty()) {
        const std::string stateParent = state.substr(0, state.find_last_of('/'));
        CreateFolderPath(stateParent);
        if (WhyNoPrivateFolder(stateParent, state).empty()) return state;
    }
    throw Error("a pasta " + folder + " " + why + (state.empty() ? "" : ", nem a pasta " + state + " serve"));
}

std::string UserRuntimeFolder() {
    // The session's own folder when it is what it should be; else the user's folder for locks.
    const std::string session = EnvironmentValue("XDG_RUNTIME_DIR");
    if (session.empty() || !WhyNotPrivate(session).empty()) return UserLockFolder();
    const std::string folder = session + "/fabrano";
    if (const std::string why = WhyNoPrivateFolder(session, folder); !why.empty())
        throw Error("a pasta " + folder + " " + why);
    return folder;
}

std::string TemporaryFolder() {
    const std::string set = EnvironmentValue("TMPDIR");
    return set.empty() ? "/tmp" : set;
}

std::string DefaultSettingsFile(const std::string& name) {
    const std::string programFolder = ProgramFolder();
    const std::string beside = programFolder + name;
    if (PathExists(beside) || ::access(programFolder.c_str(), W_OK) == 0) return beside;
    const std::string config = UserConfigFolder();
    return config.empty() ? beside : config + "/" + name;
}

}  // namespace platform
