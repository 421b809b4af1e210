#pragma once
// The worker of one backup tool run: starts the tool, hands each line of its output to the main
// thread (waiting until it has been shown), collects the exit code, and has its end handler run on
// the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace ibman {

class TThreadCopy {
public:
    // The tool's program, argument vector and added environment (the password travels there).
    std::string ToolPath;
    std::vector<std::string> Arguments;
    std::vector<std::pair<std::string, std::string>> Environment;
    bool LowPriority = false;
    bool CloseWhenDone = false;

    // Main thread, once per line of output and for the closing result line.
    std::function<void(const std::string&)> AddLine;
    // Main thread, after the body has ended; the worker is finished by then.
    std::function<void()> OnTerminate;

    // Results, read on the main thread once OnTerminate has run.
    int ExitCode = 0;
    bool Failed = false;
    std::string ErrorText;
    // Why the tool could not be started ("Cannot start <program>: <reason>"), or empty.
    std::string StartError;

    TThreadCopy() = default;
    ~TThreadCopy();
    TThreadCopy(const TThreadCopy&) = delete;
    TThreadCopy& operator=(const TThreadCopy&) = delete;

    void Start();
    bool Started() const { return thread_.joinable(); }
    // Waits for the body to end (it has handed everything over by then).
    void Join();

    // Cancellation from the main thread: interrupt, then quit, the tool's process group. True when a
    // running tool got the interruption, false when there was none to stop (not started yet, or
    // ended already). Throws platform::Error when the system refuses the signal; marks the run
    // cancelled either way.
    bool Cancel();
    bool Cancelled() const { return cancelled_; }

private:
    void Execute();
    void ShowLine(const std::string& line);

    std::thread thread_;
    std::mutex processMutex_;
    std::unique_ptr<platform::Process> process_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace ibman
