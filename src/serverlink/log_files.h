#pragma once
// Log files (unit logfiles): time-stamped lines in hourly files beside the program, shared by every
// process that writes to a log of the same name and kept under a total size.
//
// Nothing is written while LogLevel is 0, its initial value. A program that wants logs calls
// LoadLogSettingsFromEnvironment() at start-up (zop-server-sim does; the backup tool does not, so
// it writes no log, as the system requires), or sets the globals itself before any thread starts:
//   FABRANO_LOG_LEVEL      the level (a number; above 0 writes lines)
//   FABRANO_LOG_MAX_TOTAL  the limit in bytes on one log's files
//   FABRANO_LOG_FOLDER     the folder of the files (default: the program's folder)

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "serverlink/hash_list.h"

namespace platform {
class NamedMutex;
class SharedFile;
}

namespace serverlink {

extern std::atomic<std::int32_t> LogLevel;       // 0: nothing is written
extern std::atomic<std::uint32_t> LogMaxTotal;   // 1048576 bytes
// Folder of all log files, ending with the path separator; the program's folder at start-up.
// Set it before any thread writes.
extern std::string LogFolder;

void LoadLogSettingsFromEnvironment();

// A named mutex shared by all processes of the user. An owner that ended while holding it does
// not block the next one: the wait counts as acquired.
class TMutex {
public:
    explicit TMutex(std::string_view name);  // throws platform::Error
    ~TMutex();
    // A writer holds it for one line: one held longer than this is stuck, and the line is not worth
    // a hung process.
    static constexpr std::chrono::milliseconds kAcquireBound{10000};
    // Throws platform::Error when the mutex stays held past kAcquireBound or, with the system's
    // reason, when the wait fails; TerminationError on a termination signal.
    void Acquire();
    void Release();

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

class TLogClass : public TObject {
public:
    explicit TLogClass(std::string logName);
    ~TLogClass() override;

    void Write(std::string_view text);
    void PurgeOldFiles();

    // The hourly file for the current time, and the pattern of all this log's files.
    std::string FileNameForNow() const;
    std::string SearchPattern() const;  // file-name part only; the folder is LogFolder
    const std::string& LogName() const { return logName_; }
    const std::string& CurrentFileName() const { return currentFileName_; }

private:
    std::string logName_;
    std::unique_ptr<platform::SharedFile> file_;  // none before the first write
    std::string currentFileName_;
    TMutex mutex_;
};

// "ZOP_LOG_MUTEX_1" + log name.
std::string LogMutexName(std::string_view logName);

// The process-wide entry: finds or creates the log's TLogClass, then writes outside the registry
// lock.
void WriteLog(std::string_view text, std::string_view logName);

// The log's registry entry, created on first use (for tests: also while LogLevel is 0).
TLogClass* FindLog(std::string_view logName);

}  // namespace serverlink
