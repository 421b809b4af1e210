/*
 * Writes time-stamped lines to hourly log files that several processes share, keeps each log's
 * files under a byte limit, and passes every line to the current shared monitor. WriteLog finds or
 * creates a TLogClass in a process-wide registry, then calls Write outside the registry lock.
 * Write holds the log's named mutex, moves to a new file when the hour in the name changes
 * (purging old files first), and appends one line. Every write reads the globals LogLevel,
 * LogMaxTotal and LogFolder, so they are set before writing starts.
 */
#include "serverlink/log_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/path_rules.h"
#include "platform/process_info.h"
#include "platform/scope_exit.h"
#include "platform/shared_file.h"
#include "serverlink/shared_mon.h"

namespace serverlink {

std::atomic<std::int32_t> LogLevel{0};
std::atomic<std::uint32_t> LogMaxTotal{1048576};
std::string LogFolder = platform::ProgramFolder();

namespace {

std::string Two(int n) {
    char buffer[8];
    // Keeps only the last two digits and pads with a zero: Two(5) gives "05" and Two(123) gives
    // "23", so each date field in a file name is two characters wide.
    std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
    return buffer;
}

// "mm/dd/yy hh:nn:ss:zzz". The system takes "/" and ":" from the user's locale; the POSIX C
// locale's separators are these two, so they are fixed here.
std::string LogTime(const platform::DateTimeParts& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d:%02d:%03d", t.month, t.day, t.year % 100, t.hour,
                  t.minute, t.second, t.millisecond);
    return buffer;
}

// The program file's name without its extension (the text from the last full stop, when no
// separator follows it).
std::string ProgramBaseName() {
    std::string path = platform::CurrentProgramPath();
    // When the path has no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the
    // whole path is taken as the name.
    std::string name = path.substr(path.find_last_of(platform::PathSeparator()) + 1);
    auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool CaseInsensitiveLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

void LoadLogSettingsFromEnvironment() {
    std::string level = platform::EnvironmentValue("FABRANO_LOG_LEVEL");
    // strtol gives 0 for text that does not begin with a number, which leaves logging off.
    if (!level.empty()) LogLevel = static_cast<std::int32_t>(std::strtol(level.c_str(), nullptr, 10));
    std::string total = platform::EnvironmentValue("FABRANO_LOG_MAX_TOTAL");
    if (!total.empty()) LogMaxTotal = static_cast<std::uint32_t>(std::strtoul(total.c_str(), nullptr, 10));
    std::string folder = platform::EnvironmentValue("FABRANO_LOG_FOLDER");
    if (!folder.empty())
        LogFolder = folder.back() == platform::PathSeparator() ? folder : folder + platform::PathSeparatorText();
}

// ---- TMutex ----

TMutex::TMutex(std::string_view name) : mutex_(platform::NamedMutex::Open(name)) {}

TMutex::~TMutex() = default;

void TMutex::Acquire() { mutex_->Lock(kAcquireBound); }

void TMutex::Release() { mutex_->Unlock(); }

// ---- TLogClass ----

std::string LogMutexName(std::string_view logName) { return "ZOP_LOG_MUTEX_1" + std::string(logName); }

// mutex_ is built from logName_, not from the parameter, because the parameter has already been
// moved from; this works because logName_ is declared before mutex_.
TLogClass::TLogClass(std::string logName) : logName_(std::move(logName)), mutex_(LogMutexName(logName_)) {}

TLogClass::~TLogClass() = default;

// Builds LogFolder + program base name + log name + "log_" + yymmdd + "_" + hh + ".txt", so the
// name changes once an hour, and that change is what makes Write switch files.
std::string TLogClass::FileNameForNow() const {
    auto t = platform::DecodeDateTime(platform::Now());
    return LogFolder + ProgramBaseName() + logName_ + "log_" + Two(t.year) + Two(t.month) + Two(t.day) + "_" +
           Two(t.hour) + ".txt";
}

std::string TLogClass::SearchPattern() const { return ProgramBaseName() + logName_ + "log_*.txt"; }

void TLogClass::Write(std::string_view text) {
    if (LogLevel.load() <= 0) return;
    {
        mutex_.Acquire();
        platform::ScopeExit release([this] { mutex_.Release(); });
        std::string fileName = FileNameForNow();
        // Taken on the first write, when currentFileName_ is still empty, and whenever the hour
        // changes; the previous file is closed before the purge lists the folder.
        if (fileName != currentFileName_) {
            file_.reset();
            PurgeOldFiles();
            file_ = platform::SharedFile::OpenForWriting(fileName);  // shared with every other writer
            currentFileName_ = fileName;
        }
        if (!text.empty()) {
            // One move to the end, three pieces, all under the log's mutex: lines never interleave.
            file_->SeekToEnd();
            auto now = platform::DecodeDateTime(platform::Now());
            file_->Write(std::to_string(platform::CurrentThreadId()) + " " + LogTime(now) + " ");
            file_->Write(text);
            file_->Write("\r\n");
        }
    }
    // Sent after the mutex is released, so the monitor's work does not hold up other writers; the
    // monitor gets a line even when text is empty.
    CurrentSharedMon()->WriteLine(LogTime(platform::DecodeDateTime(platform::Now())) + " " + std::string(text));
}

void TLogClass::PurgeOldFiles() {
    std::vector<std::string> entries;
    for (const auto& entry : platform::ListFolder(LogFolder, SearchPattern())) {
        if (entry.IsFolder()) continue;
        // Each entry is "path|size", with the size cut to its low 32 bits; the size is read back
        // from after the last "|".
        entries.push_back(LogFolder + entry.name + "|" + std::to_string(entry.size & 0xFFFFFFFFu));
    }
    std::sort(entries.begin(), entries.end(), CaseInsensitiveLess);  // oldest first: the stamp is fixed-width
    std::uint64_t total = 0;
    const std::uint64_t limit = LogMaxTotal.load();
    std::size_t deleteCount = 0;  // entries [0, deleteCount) go
    // Adds sizes from newest to oldest until the total passes LogMaxTotal. With sizes (oldest
    // first) 400, 300, 500 and a limit of 1000, the totals are 500, 800, then 1200 at index 0, so
    // deleteCount is 1.
    for (std::size_t i = entries.size(); i-- > 0;) {
        total += std::stoull(entries[i].substr(entries[i].rfind('|') + 1));
        if (total > limit) {
            // When the newest file alone passes the limit, it is kept and every older one goes
            // (sizes 400, 1500 give 1). Otherwise the file that crossed the limit goes with all
            // older ones.
            deleteCount = (i == entries.size() - 1) ? i : i + 1;
            break;
        }
    }
    for (std::size_t i = 0; i < deleteCount; ++i)
        platform::RemoveFile(entries[i].substr(0, entries[i].rfind('|')));  // failures are passed over
}

// ---- registry of logs ----

namespace {

struct LogRegistry {
    std::mutex lock;
    THashList logs{255};
    LogRegistry() { logs.Ownership = THashList::kOwnObject; }
};

LogRegistry& Registry() {
    // Freed at the program's end, which destroys every TLogClass and closes its file and mutex.
    static LogRegistry registry;
    return registry;
}

}  // namespace

TLogClass* FindLog(std::string_view logName) {
    LogRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    void* data = nullptr;
    if (registry.logs.Find(logName, data)) return static_cast<TLogClass*>(data);
    // If Add throws, the unique_ptr still owns the new log and frees it; ownership is released
    // only after the registry holds the pointer.
    auto log = std::make_unique<TLogClass>(std::string(logName));
    registry.logs.Add(logName, log.get());
    return log.release();
}

void WriteLog(std::string_view text, std::string_view logName) { FindLog(logName)->Write(text); }

}  // namespace serverlink
