/*
 * Runs the server's backup tool for a backup or a restore test. RunTool checks that no run is
 * going, finds the tool folder, clears the last run's results, then picks a silent or a windowed
 * run. Both kinds build a TThreadCopy worker whose output lines come back to the main thread
 * through KeepLine and whose end handler also runs there. A silent run pumps the main-thread queue
 * until SilentTerminated sets workerEnded_, while a windowed run starts the worker at the window's
 * first idle moment and lets ThreadDone finish the window. FRunning and FThread together make
 * Running() true, and because a worker can outlive its window, the destructor waits it out.
 */
#include "ibman/ib_manager.h"

#include <chrono>
#include <exception>

#include "ibman/database_from_alias.h"
#include "ibman/ibman_strings.h"
#include "ibman/tool_folder.h"
#include "platform/error.h"
#include "platform/main_thread_queue.h"
#include "platform/path_rules.h"
#include "platform/scope_exit.h"

namespace ibman {
namespace {

// At most this many shown lines stay in recentLines_; the 21st line pushes out the oldest.
constexpr std::size_t kRecentLineCount = 20;
// The length of each round of message pumping while the main thread waits for a worker.
constexpr std::chrono::milliseconds kWaitSlice{30};

// The tool reads any argument that starts with "-" as a switch; "./" keeps a relative path a path.
std::string AsPathArgument(const std::string& path) { return !path.empty() && path.front() == '-' ? "./" + path : path; }

}  // namespace

// Example: with the ignore switch, user u, database "-db.gdb" and target "b.gbk", the result is
// -IG -G -VERBOSE -USER u ./-db.gdb b.gbk.
std::vector<std::string> BackupArguments(bool addIgnoreSwitch, const std::string& user, const std::string& database,
                                         const std::string& target) {
    std::vector<std::string> arguments;
    if (addIgnoreSwitch) arguments.push_back("-IG");
    for (const char* fixed : {"-G", "-VERBOSE", "-USER"}) arguments.push_back(fixed);
    arguments.push_back(user);
    arguments.push_back(AsPathArgument(database));
    arguments.push_back(AsPathArgument(target));
    return arguments;
}

std::vector<std::string> RestoreArguments(const std::string& user, const std::string& backup,
                                          const std::string& database) {
    return {"-C", "-VERBOSE", "-USER", user, AsPathArgument(backup), AsPathArgument(database)};
}

bool TIbManager::Backup(bool AddIgnoreSwitch, bool CloseWhenDone, bool lowPriority) {
    // Filename wins over the alias, and an unknown alias throws here, before any tool runs.
    std::string database = !Filename.empty() ? Filename : DatabaseFromAlias(Databasename);
    // Without a destination, the backup goes beside the database with its extension changed; for
    // example, data/shop.gdb gives data/shop.gbk.
    std::string target = !Destination.empty() ? Destination : platform::ChangeFileExt(database, ".gbk");
    return RunTool(kBackupCaption, BackupToolName(), BackupArguments(AddIgnoreSwitch, Username, database, target),
                   CloseWhenDone, lowPriority);
}

bool TIbManager::Restore(const std::string& backup, const std::string& database, bool closeWhenDone) {
    // A restore always runs the tool at low priority.
    return RunTool(kRestoreCaption, BackupToolName(), RestoreArguments(Username, backup, database), closeWhenDone,
                   true);
}

void TIbManager::CheckBusy() const {
    if (Running()) throw platform::Error(kServerBusy);
}

std::string TIbManager::FindToolFolder() { return FindBackupToolFolder(FClientFolder); }

// The object must not go while a worker can still post lines or its end handler to it.
TIbManager::~TIbManager() { StopLeftoverWorker(); }

void TIbManager::StopLeftoverWorker() {
    if (!FThread) return;
    // ProcessMessages lets the cancelled worker's end handler run ThreadDone, which clears FThread
    // and so ends the wait.
    FThread->Cancel();
    while (FThread) platform::ProcessMessages(kWaitSlice);
}

void TIbManager::Cancel() {
    if (!FThread) return;
    // This is set before the worker's Cancel, so a Cancel that throws still leaves the run marked
    // as cancelled.
    cancelled_ = true;
    FThread->Cancel();
}

bool TIbManager::RunTool(const std::string& caption, const std::string& toolName,
                         const std::vector<std::string>& arguments, bool closeWhenDone, bool lowPriority) {
    CheckBusy();
    // This is set before anything that can throw, so each throw path below must clear it again.
    FRunning = true;
    std::string folder;
    try {
        folder = FindToolFolder();
    } catch (...) {
        FRunning = false;
        throw;
    }
    recentLines_.clear();
    startError_.clear();
    cancelled_ = false;
    std::string toolPath = folder + platform::PathSeparator() + toolName;
    if (ShowProgress && ProgressWindows)
        return RunWithProgress(caption, toolPath, arguments, closeWhenDone, lowPriority);
    return RunSilent(toolPath, arguments, lowPriority);
}

std::shared_ptr<TThreadCopy> TIbManager::NewWorker(const std::string& toolPath,
                                                   const std::vector<std::string>& arguments, bool lowPriority) {
    auto worker = std::make_shared<TThreadCopy>();
    worker->LowPriority = lowPriority;
    worker->ToolPath = toolPath;
    worker->Arguments = arguments;
    // The tool's own path goes first, as the program name of the argument vector, which callers
    // leave out.
    worker->Arguments.insert(worker->Arguments.begin(), toolPath);
    // The password goes in the environment, which other users cannot read, never on the command line.
    worker->Environment = {{"ISC_PASSWORD", Password}};
    return worker;
}

bool TIbManager::RunSilent(const std::string& toolPath, const std::vector<std::string>& arguments,
                           bool lowPriority) {
    FSucceeded = false;
    workerEnded_ = false;
    auto worker = NewWorker(toolPath, arguments, lowPriority);
    worker->AddLine = [this](const std::string& line) { KeepLine(line); };
    // The end handler takes a raw pointer. RunSilent holds the shared pointer until after the
    // join, so the worker outlives the handler.
    worker->OnTerminate = [this, ended = worker.get()] { SilentTerminated(*ended); };
    FThread = worker;
    worker->Start();
    std::exception_ptr failure;
    // Only SilentTerminated ends this loop. An exception from another queued handler is kept and
    // the first one is rethrown after the join, so the worker is never left running.
    while (!workerEnded_) {
        try {
            platform::ProcessMessages(kWaitSlice);
        } catch (...) {
            // Another handler failed meanwhile: the worker still needs the queue to finish.
            if (!failure) failure = std::current_exception();
        }
    }
    // The worker is joined before returning, so its thread never outlives this call.
    FThread.reset();
    worker->Join();
    if (failure) std::rethrow_exception(failure);
    return FSucceeded;
}

void TIbManager::SilentTerminated(const TThreadCopy& worker) {
    startError_ = worker.StartError;
    FSucceeded = worker.ExitCode == 0;
    FRunning = false;
    workerEnded_ = true;
}

bool TIbManager::RunWithProgress(const std::string& caption, const std::string& toolPath,
                                 const std::vector<std::string>& arguments, bool closeWhenDone,
                                 bool lowPriority) {
    std::unique_ptr<ProgressWindow> window;
    try {
        window = ProgressWindows();
    } catch (...) {
        FRunning = false;
        throw;
    }
    // However the modal loop ends, the window is forgotten before it goes.
    platform::ScopeExit detach([this] {
        FProgressForm = nullptr;
        // With FThread still set by a window closed after a cancel, Running() stays true until
        // that worker has ended.
        FRunning = false;
    });
    FProgressForm = window.get();
    window->SetCaption(caption);
    auto worker = NewWorker(toolPath, arguments, lowPriority);
    worker->CloseWhenDone = closeWhenDone;
    // A window closed after a cancel no longer exists when its worker's last lines arrive.
    worker->AddLine = [this](const std::string& line) {
        const std::string shown = KeepLine(line);
        if (FProgressForm) FProgressForm->InsertLine(shown);
    };
    worker->OnTerminate = [this] { ThreadTerminated(); };
    // The window holds the worker only while it runs; ThreadDone clears this pointer.
    window->Thread = worker.get();
    window->Manager = this;
    FThread = worker;
    window->ShowModal([this] {
        bool done = false;
        StartOnIdle(done);
    });
    if (FThread && !FThread->Started()) FThread.reset();  // closed before the first idle moment
    if (window->Cancelled) cancelled_ = true;
    // ExitCode stays -1 unless ThreadDone copied the worker's code, so a cancel or an early close
    // fails the run.
    return window->ExitCode == 0;
}

void TIbManager::StartOnIdle(bool& Done) {
    Done = true;
    // This starts the worker only once: a later idle call finds the thread joinable and does
    // nothing.
    if (FThread && !FThread->Started()) FThread->Start();
}

void TIbManager::ThreadTerminated() { ThreadDone(); }

void TIbManager::ThreadDone() {
    // Taking FThread first makes Running() false and turns a second call into a no-op.
    std::shared_ptr<TThreadCopy> worker = std::move(FThread);
    if (!worker) return;
    // The worker is still inside this end handler: free it once the handler has returned.
    platform::MainThread().Post([worker] {});
    // Without a window (one closed after a cancel), the results are dropped and only the worker's
    // deferred release remains.
    ProgressWindow* form = FProgressForm;
    if (!form) return;
    startError_ = worker->StartError;
    form->ExitCode = worker->ExitCode;
    bool close = false;
    // A failed worker, or one ending after the button was pressed (CloseAllowed set), shows its
    // message and closes the window. A normal end turns the button into OK instead.
    if (worker->Failed) {
        form->ShowMessage(std::string(kCopyError) + worker->ErrorText);
        close = true;
    } else if (form->CloseAllowed) {
        form->ShowMessage(kOperationAborted);
        close = true;
    }
    form->Thread = nullptr;
    // From here on, FormCloseQuery lets the window close by any means.
    form->CloseAllowed = true;
    if (close) {
        form->Close();
        return;
    }
    form->SetButtonText(kOkCaption);
    if (worker->CloseWhenDone) form->PostClose();
}

std::string TIbManager::KeepLine(const std::string& line) {
    // The line as rewritten by ShowLineAs is what gets kept, told to OnLine and returned for the
    // window.
    std::string shown = ShowLineAs ? ShowLineAs(line) : line;
    recentLines_.push_back(shown);
    if (recentLines_.size() > kRecentLineCount) recentLines_.pop_front();
    if (OnLine) OnLine(shown);
    return shown;
}

}  // namespace ibman
