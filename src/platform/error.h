#pragma once
// The one exception type of the tool. A failure of this layer is told as data: what was being done
// (the operation), on what (the path or object name), why (the system's code, or a problem the
// tool found itself) and what kind of failure it was. The text a user reads is written from these
// above this layer, in the user's language; callers decide on the kind and never on a text.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ErrorKind {
    Other,
    NotFound,      // nothing under the name
    Exists,        // something already stands under the name
    AccessDenied,  // the system refused the user (rights, another user's object, a file in use)
    NoSpace,       // the disk or a size limit is full
    Cancelled,     // the run was told to stop
    WouldBlock,    // another holder keeps it, and waiting was not asked for
};

// windows.h's macros for the text variants of its calls (CreateEvent for CreateEventW) must not
// rename the operations of the same names, whatever was included first.
#pragma push_macro("CreateMutex")
#pragma push_macro("OpenMutex")
#pragma push_macro("CreateEvent")
#pragma push_macro("OpenEvent")
#undef CreateMutex
#undef OpenMutex
#undef CreateEvent
#undef OpenEvent

// What was being done on the error's path when it failed.
enum class Operation {
    None,  // the error's text was written whole where it was raised (above this layer)

    // Files and folders.
    Read,                 // reading a file by the name its caller knows
    OpenToRead,           // opening a file for reading by the name it was opened by
    Write,                // writing, appending to or replacing a file
    WriteToDisk,          // putting what was written on the disk itself
    Create,               // creating a new file
    CreateFolderIn,       // making a new folder inside the path
    ReadFreeSpace,        // the free space of a folder's disk
    Examine,              // looking at what stands under the name
    Delete,               // removing the name
    ReserveWorkFolderIn,  // reserving a work folder inside the path
    ReserveWorkFolder,    // reserving the work folder of the path
    UseFolder,            // using a folder of the user's (for locks, the registry)
    UseEitherFolder,      // neither the path nor the folder in the last argument could be used
    FindLocalAppData,     // the user has no local application data folder

    // Locks.
    CreateRunLock,  // making the run lock for the settings file at the path
    LockRun,        // taking the run lock for the settings file at the path
    UseLock,        // using the lock file at the path
    OpenLock,       // opening the lock file at the path
    Lock,           // locking the file at the path

    // Settings.
    ReadRegistry,        // reading the registry under the key at the path
    WriteRegistry,       // writing the registry (under the key, or into the folder, at the path)
    StoreRegistryKey,    // a key name the registry store cannot hold
    FindRegistryFolder,  // no folder to keep the registry in
    WriteProfile,        // writing a settings (INI) file back

    // Objects shared between processes; the path is the object's name.
    UseSharedObject,  // an object the user's own processes share
    UseSocket,        // the socket another instance listens on
    CreateMutex,
    OpenMutex,
    WaitForMutex,
    CreateEvent,
    OpenEvent,
    OpenSharedMemory,
    MapSharedMemory,

    // Programs; the path is the program.
    Execute,            // handing this process over to the program
    StartProgram,       // starting the program as a child
    CreatePipe,         // the pipe between the tool and a child
    ReadProgramOutput,  // reading the child's output
    SignalProgram,      // telling the child (and its children) to stop
    WatchConsole,       // watching for the console's control events
    OpenSharedFile,     // opening a file that others write too

    Wait,  // waiting, when the run was told to stop
};

#pragma pop_macro("OpenEvent")
#pragma pop_macro("CreateEvent")
#pragma pop_macro("OpenMutex")
#pragma pop_macro("CreateMutex")

// Why it failed, when the tool found it and not the system.
enum class Problem {
    None,                 // the system's code says why, or the operation alone does
    IsLink,               // the name is a symbolic link (or another reparse point)
    OtherUsersLink,       // a symbolic link another user made
    PlantedLink,          // the first argument is another user's link in a folder anyone can write
    NotPlainFile,         // not a plain file; the first argument, when given, says what it is (FileTypeName)
    NotFolder,            // not a folder
    FolderInTheWay,       // a folder stands under the name
    OtherUsersObject,     // another user's; the first argument, when given, names the owner
    OpenToOthers,         // others may read or write it
    OpenToOthersKept,     // open to others, and the system's code says why it could not be replaced
    NotReplaced,          // could not be replaced by a private one
    NotUsersSocket,       // not a socket of the user's
    ReplaceableByOthers,  // in a folder (the first argument) where others may replace it
    HeldTooLong,          // locked by another for longer than the first argument says
    TooLarge,             // the first argument is its size in bytes, the second the most allowed
    SeveralNames,         // more than one name (hard link) reaches it; the first argument says how many
    LinkOnThePath,        // the first argument, a step of the path, is another user's link
    Because,              // the cause (Error::Cause) says why
};

// What a thing that is not a plain file is; the argument of NotPlainFile.
enum class FileType { Folder, Fifo, Socket, CharacterDevice, BlockDevice, Unknown };
std::string FileTypeName(FileType type);

class Error : public std::runtime_error {
public:
    // A failure whose text was written whole where it was raised.
    explicit Error(const std::string& message, ErrorKind kind = ErrorKind::Other, int systemCode = 0);
    // A failure the tool found itself.
    Error(Operation operation, std::string path, Problem problem, ErrorKind kind,
          std::vector<std::string> arguments = {});
    // A failure of this operation because of an earlier one, of the cause's kind and code.
    Error(Operation operation, std::string path, const Error& cause);

    ErrorKind Kind() const { return kind_; }
    // The operating system's own code (errno, or GetLastError() on Windows); 0 when none applies.
    int SystemCode() const { return systemCode_; }
    Operation GetOperation() const { return operation_; }
    const std::string& Path() const { return path_; }
    Problem GetProblem() const { return problem_; }
    const std::vector<std::string>& Arguments() const { return arguments_; }
    const Error* Cause() const { return cause_.get(); }

    // The same failure, told as one of another operation on another name (a read by the name its
    // caller knows, of a file opened by another); more, when given, follows its arguments (the
    // other folder of UseEitherFolder).
    Error As(Operation operation, std::string path, std::vector<std::string> more = {}) const;

    friend Error SystemFailure(Operation operation, std::string path, int systemCode, Problem problem);

private:
    Error(Operation operation, std::string path, Problem problem, ErrorKind kind, int systemCode,
          std::vector<std::string> arguments, std::shared_ptr<const Error> cause);

    Operation operation_ = Operation::None;
    std::string path_;
    Problem problem_ = Problem::None;
    std::vector<std::string> arguments_;
    std::shared_ptr<const Error> cause_;
    ErrorKind kind_;
    int systemCode_;
};

// Whether error is the run being told to stop (ErrorKind::Cancelled), however it was wrapped.
bool IsCancel(const std::exception& error);

// The kind of a failure the operating system reported by its own code (errno on POSIX, a
// GetLastError() value on Windows).
ErrorKind KindOfSystemError(int systemCode);

// The operating system's text for its own error code, in the user's language where it has one.
std::string SystemErrorText(int systemCode);

// A failure of the operation on path that the system reported with systemCode, of that code's kind;
// problem, when given, is what the tool was about when the system refused.
Error SystemFailure(Operation operation, std::string path, int systemCode, Problem problem = Problem::None);

// Replaces the first "%s" or "%d" of a message template, as the system's formatted messages do.
std::string FormatMessage(std::string_view pattern, std::string_view argument);

}  // namespace platform
