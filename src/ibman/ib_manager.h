#pragma once
// TIbManager backs up a database by running the database server's own backup tool from a worker
// thread, and tells whether the tool ended with exit code 0.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ibman/progress_window.h"
#include "ibman/thread_copy.h"

namespace ibman {

class TIbManager {
public:
    std::string Databasename;  // alias, used only when Filename is empty
    std::string Destination;   // backup file to write
    std::string Filename;      // database: a local path, or server name, colon and path
    std::string Username = "SYSDBA";
    std::string Password = "plumbtone";
    bool ShowProgress = true;

    // Each line of the tool's output as the main thread receives it (silent runs show no window).
    std::function<void(const std::string&)> OnLine;
    // How a line of the tool is shown and kept: the paths it was given may be ones the user knows
    // by other names.
    std::function<std::string(const std::string&)> ShowLineAs;
    // Makes the progress window of runs with ShowProgress; without it every run is silent.
    ProgressWindowFactory ProgressWindows;

    TIbManager() = default;
    // A worker that outlived its window is stopped and waited for: it still reports here.
    ~TIbManager();
    // Cancels a worker that outlived its run (a progress window closed after a cancel) and keeps
    // the messages moving until it has ended.
    void StopLeftoverWorker();
    TIbManager(const TIbManager&) = delete;
    TIbManager& operator=(const TIbManager&) = delete;

    // Backs up Filename (or the alias's database) into Destination (or the database's name with
    // ".gbk"), with the tool at low priority when asked. True when the tool ended with exit code 0
    // and nothing was cancelled. Errors raised before the tool runs ("Server busy", "Interbase not
    // installed", an unknown alias) are thrown.
    bool Backup(bool AddIgnoreSwitch, bool CloseWhenDone, bool lowPriority = false);
    // Restores the backup file into database, a new file, with the tool at low priority, to prove
    // the backup; as Backup otherwise.
    bool Restore(const std::string& backup, const std::string& database, bool closeWhenDone);

    // Runs the tool named toolName from the tool folder with the arguments (program name excluded).
    bool RunTool(const std::string& caption, const std::string& toolName, const std::vector<std::string>& arguments,
                 bool closeWhenDone, bool lowPriority = false);

    void CheckBusy() const;
    // A run is in progress, or the worker of a run whose window was closed after a cancel still ends.
    bool Running() const { return FRunning || FThread != nullptr; }
    // Stops the tool of the run in progress, if any: the run then fails, as cancelled.
    void Cancel();
    // Whether the latest run's tool was stopped by Cancel or by the progress window's button.
    bool LastRunCancelled() const { return cancelled_; }
    std::string FindToolFolder();
    bool ClientFolder() const { return FClientFolder; }

    // The last lines the tool wrote in the latest run, oldest first, for reporting a failure.
    const std::deque<std::string>& RecentLines() const { return recentLines_; }
    // Why the tool of the latest run could not be started, or empty.
    const std::string& LastStartError() const { return startError_; }

    // Progress mode: starts the worker at the first idle moment of the window's modal loop; its end
    // handler completes the window on the main thread.
    void StartOnIdle(bool& Done);
    void ThreadTerminated();
    void ThreadDone();

private:
    std::shared_ptr<TThreadCopy> NewWorker(const std::string& toolPath, const std::vector<std::string>& arguments,
                                           bool lowPriority);
    bool RunSilent(const std::string& toolPath, const std::vector<std::string>& arguments, bool lowPriority);
    bool RunWithProgress(const std::string& caption, const std::string& toolPath,
                         const std::vector<std::string>& arguments, bool closeWhenDone, bool lowPriority);
    void SilentTerminated(const TThreadCopy& worker);
    // The line as shown, once kept among the recent ones and told to OnLine.
    std::string KeepLine(const std::string& line);

    ProgressWindow* FProgressForm = nullptr;
    std::shared_ptr<TThreadCopy> FThread;
    bool FRunning = false;
    bool FClientFolder = false;
    bool FSucceeded = false;
    bool workerEnded_ = false;
    bool cancelled_ = false;
    std::deque<std::string> recentLines_;
    std::string startError_;
};

// The tool's arguments for a backup; an argument that would read as a switch is made a plain path.
std::vector<std::string> BackupArguments(bool addIgnoreSwitch, const std::string& user, const std::string& database,
                                         const std::string& target);
// The tool's arguments for restoring backup into a new database file.
std::vector<std::string> RestoreArguments(const std::string& user, const std::string& backup,
                                          const std::string& database);

}  // namespace ibman
