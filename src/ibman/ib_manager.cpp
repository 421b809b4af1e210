#include "ibman/ib_manager.h"

#include <chrono>
#include <exception>

#include "ibman/database_from_alias.h"
#include "ibman/ibman_strings.h"
#include "ibman/tool_folder.h"
#include "platform/error.h"
#include "platform/main_thread_queue.h"
#include "platform/path_rules.h"

namespace ibman {
namespace {

constexpr std::size_t kRecentLineCount = 20;
constexpr std::chrono::milliseconds kWaitSlice{30};

// The tool reads any argument that starts with "-" as a switch; "./" keeps a relative path a path.
std::string AsPathArgument(const std::string& path) { return !path.empty() && path.front() == '-' ? "./" + path : path; }

}  // namespace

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

bool TIbManager::Backup(bool AddIgnoreSwitch, bool CloseWhenDone) {
    std::string database = !Filename.empty() ? Filename : DatabaseFromAlias(Databasename);
    std::string target = !Destination.empty() ? Destination : platform::ChangeFileExt(database, ".gbk");
    return RunTool(kBackupCaption, BackupToolName(), BackupArguments(AddIgnoreSwitch, Username, database, target),
                   CloseWhenDone);
}

void TIbManager::CheckBusy() const {
    if (Running()) throw platform::Error(kServerBusy);
}

std::string TIbManager::FindToolFolder() { return FindBackupToolFolder(FClientFolder); }

bool TIbManager::RunTool(const std::string& /*caption*/, const std::string& toolName,
                         const std::vector<std::string>& arguments, bool /*closeWhenDone*/) {
    CheckBusy();
    FRunning = true;
    std::string folder;
    try {
        folder = FindToolFolder();
    } catch (...) {
        FRunning = false;
        throw;
    }
    return RunSilent(folder + platform::PathSeparator() + toolName, arguments);
}

bool TIbManager::RunSilent(const std::string& toolPath, const std::vector<std::string>& arguments) {
    FSucceeded = false;
    workerEnded_ = false;
    recentLines_.clear();
    TThreadCopy worker;
    worker.ToolPath = toolPath;
    worker.Arguments = arguments;
    worker.Arguments.insert(worker.Arguments.begin(), toolPath);
    // The password goes in the environment, which other users cannot read, never on the command line.
    worker.Environment = {{"ISC_PASSWORD", Password}};
    worker.AddLine = [this](const std::string& line) { KeepLine(line); };
    worker.OnTerminate = [this, &worker] { SilentTerminated(worker); };
    worker.Start();
    std::exception_ptr failure;
    while (!workerEnded_) {
        try {
            platform::ProcessMessages(kWaitSlice);
        } catch (...) {
            // Another handler failed meanwhile: the worker still needs the queue to finish.
            if (!failure) failure = std::current_exception();
        }
    }
    worker.Join();
    if (failure) std::rethrow_exception(failure);
    return FSucceeded;
}

void TIbManager::SilentTerminated(const TThreadCopy& worker) {
    FSucceeded = worker.ExitCode == 0;
    FRunning = false;
    workerEnded_ = true;
}

void TIbManager::KeepLine(const std::string& line) {
    recentLines_.push_back(line);
    if (recentLines_.size() > kRecentLineCount) recentLines_.pop_front();
    if (OnLine) OnLine(line);
}

}  // namespace ibman
