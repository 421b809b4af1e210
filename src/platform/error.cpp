/*
 * Writes the technical text of each Error from its parts: the operation's phrase, the path, each
 * argument in brackets, the problem's phrase, the system's text and the cause's text, in that
 * order. Every public constructor except the message one ends in the private one, which builds
 * that text once as the runtime_error message; As rebuilds it for another operation and name.
 * IsCancel, SystemFailure and FormatMessage are small helpers over the same type.
 */
#include "platform/error.h"

namespace platform {
namespace {

// A short technical account for logs and debuggers; users read the text written above this layer.
std::string OperationName(Operation operation) {
    switch (operation) {
        case Operation::None: return "";
        case Operation::Read: return "read";
        case Operation::OpenToRead: return "open to read";
        case Operation::Write: return "write";
        case Operation::WriteToDisk: return "write to disk";
        case Operation::Create: return "create";
        case Operation::CreateFolderIn: return "create a folder in";
        case Operation::ReadFreeSpace: return "read the free space of";
        case Operation::Examine: return "examine";
        case Operation::Delete: return "delete";
        case Operation::ReserveWorkFolderIn: return "reserve a work folder in";
        case Operation::ReserveWorkFolder: return "reserve the work folder";
        case Operation::UseFolder: return "use the folder";
        case Operation::UseEitherFolder: return "use either folder";
        case Operation::FindLocalAppData: return "find the local application data folder";
        case Operation::CreateRunLock: return "create the run lock of";
        case Operation::LockRun: return "take the run lock of";
        case Operation::UseLock: return "use the lock";
        case Operation::OpenLock: return "open the lock";
        case Operation::Lock: return "lock";
        case Operation::ReadRegistry: return "read the registry at";
        case Operation::WriteRegistry: return "write the registry at";
        case Operation::StoreRegistryKey: return "store the registry key";
        case Operation::FindRegistryFolder: return "find a registry folder";
        case Operation::WriteProfile: return "write the profile";
        case Operation::UseSharedObject: return "use the shared object";
        case Operation::UseSocket: return "use the socket";
        case Operation::CreateMutex: return "create the mutex";
        case Operation::OpenMutex: return "open the mutex";
        case Operation::WaitForMutex: return "wait for the mutex";
        case Operation::CreateEvent: return "create the event";
        case Operation::OpenEvent: return "open the event";
        case Operation::OpenSharedMemory: return "open the shared memory";
        case Operation::MapSharedMemory: return "map the shared memory";
        case Operation::Execute: return "execute";
        case Operation::StartProgram: return "start";
        case Operation::CreatePipe: return "create a pipe";
        case Operation::ReadProgramOutput: return "read the program's output";
        case Operation::SignalProgram: return "signal the program";
        case Operation::WatchConsole: return "watch the console";
        case Operation::OpenSharedFile: return "open the shared file";
        case Operation::Wait: return "wait";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer;
    // ProblemName and FileTypeName fall back the same way.
    return "operate on";
}

std::string ProblemName(Problem problem) {
    switch (problem) {
        case Problem::None: return "";
        case Problem::IsLink: return "is a symbolic link";
        case Problem::OtherUsersLink: return "is another user's symbolic link";
        case Problem::PlantedLink: return "holds another user's link";
        case Problem::NotPlainFile: return "is not a plain file";
        case Problem::NotFolder: return "is not a folder";
        case Problem::FolderInTheWay: return "a folder has that name";
        case Problem::OtherUsersObject: return "belongs to another user";
        case Problem::OpenToOthers: return "is open to other users";
        case Problem::OpenToOthersKept: return "is open to other users and could not be replaced";
        case Problem::NotReplaced: return "could not be replaced by a private one";
        case Problem::NotUsersSocket: return "is not the user's socket";
        case Problem::ReplaceableByOthers: return "is in a folder where others may replace it";
        case Problem::HeldTooLong: return "was held too long";
        case Problem::TooLarge: return "is too large";
        case Problem::SeveralNames: return "has more than one name";
        case Problem::LinkOnThePath: return "has another user's link on its path";
        case Problem::Because: return "because";
    }
    return "failed";
}

std::string TechnicalText(Operation operation, const std::string& path, Problem problem, int systemCode,
                          const std::vector<std::string>& arguments, const Error* cause) {
    // Example: Read on "a.ini" with Problem::TooLarge and arguments {"900", "500"} gives "read
    // a.ini [900] [500]: is too large".
    std::string text = OperationName(operation);
    // An empty path adds nothing, so an operation without a name reads as its phrase alone.
    if (!path.empty()) text += " " + path;
    for (const std::string& argument : arguments) text += " [" + argument + "]";
    if (problem != Problem::None) text += ": " + ProblemName(problem);
    if (systemCode != 0) text += ": " + SystemErrorText(systemCode);
    // A cause's own text may end in its cause's, so a chain reads from the outer operation inward,
    // joined by ": ".
    if (cause) text += std::string(": ") + cause->what();
    return text;
}

}  // namespace

std::string FileTypeName(FileType type) {
    switch (type) {
        case FileType::Folder: return "folder";
        case FileType::Fifo: return "fifo";
        case FileType::Socket: return "socket";
        case FileType::CharacterDevice: return "character device";
        case FileType::BlockDevice: return "block device";
        case FileType::Unknown: return "unknown";
    }
    return "unknown";
}

// Operation and problem stay None here, so the text is the message as given and As returns this
// error unchanged.
Error::Error(const std::string& message, ErrorKind kind, int systemCode)
    : std::runtime_error(message), kind_(kind), systemCode_(systemCode) {}

Error::Error(Operation operation, std::string path, Problem problem, ErrorKind kind, std::vector<std::string> arguments)
    : Error(operation, std::move(path), problem, kind, 0, std::move(arguments), nullptr) {}

// The cause is copied into shared ownership, and its kind and code pass to the new error, which is
// how a Cancelled cause still reads as a cancel after wrapping.
Error::Error(Operation operation, std::string path, const Error& cause)
    : Error(operation, std::move(path), Problem::Because, cause.Kind(), cause.SystemCode(), {},
            std::make_shared<const Error>(cause)) {}

// For Problem::Because the system code is kept in systemCode_ but left out of the text; the
// cause's text follows in its place.
Error::Error(Operation operation, std::string path, Problem problem, ErrorKind kind, int systemCode,
             std::vector<std::string> arguments, std::shared_ptr<const Error> cause)
    : std::runtime_error(TechnicalText(operation, path, problem, problem == Problem::Because ? 0 : systemCode,
                                       arguments, cause.get())),
      operation_(operation),
      path_(std::move(path)),
      problem_(problem),
      arguments_(std::move(arguments)),
      cause_(std::move(cause)),
      kind_(kind),
      systemCode_(systemCode) {}

// Keeps problem, kind, code, cause and the arguments, with more appended after them, and writes
// the text anew for the new operation and path; a message-built error (operation None) comes back
// as it is.
Error Error::As(Operation operation, std::string path, std::vector<std::string> more) const {
    if (operation_ == Operation::None) return *this;
    std::vector<std::string> arguments = arguments_;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Error(operation, std::move(path), problem_, kind_, systemCode_, std::move(arguments), cause_);
}

bool IsCancel(const std::exception& error) {
    // Anything not an Error, such as std::bad_alloc, is never a cancel; only the outer error's
    // kind is read.
    const auto* failure = dynamic_cast<const Error*>(&error);
    return failure && failure->Kind() == ErrorKind::Cancelled;
}

// The kind comes from the code alone, so callers can branch on NotFound or AccessDenied without
// reading any text.
Error SystemFailure(Operation operation, std::string path, int systemCode, Problem problem) {
    return Error(operation, std::move(path), problem, KindOfSystemError(systemCode), systemCode, {}, nullptr);
}

std::string FormatMessage(std::string_view pattern, std::string_view argument) {
    std::string text(pattern);
    // Only one marker is replaced: "%s" is looked for first, so "%d of %s" with "x" gives "%d of
    // x"; a template with neither comes back unchanged.
    for (std::string_view marker : {"%s", "%d"}) {
        if (auto at = text.find(marker); at != std::string::npos) {
            text.replace(at, marker.size(), argument);
            break;
        }
    }
    return text;
}

}  // namespace platform
