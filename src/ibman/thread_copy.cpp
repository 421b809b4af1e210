/*
 * Runs one tool process on its own thread. Execute starts the process, splits its output into
 * lines that ShowLine hands to the main thread one at a time, waits for the exit code, then posts
 * OnTerminate to the main thread. Execute and Cancel share the process pointer under
 * processMutex_, so a cancel sees either no process or a live one.
 */
#include "ibman/thread_copy.h"

#include "ibman/ibman_strings.h"
#include "ibman/output_lines.h"
#include "platform/error.h"
#include "platform/main_thread_queue.h"
#include "texts/failure_text.h"

namespace ibman {

// Joining here keeps the body from running on a freed object.
TThreadCopy::~TThreadCopy() { Join(); }

void TThreadCopy::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TThreadCopy::Join() {
    if (thread_.joinable()) thread_.join();
}

void TThreadCopy::ShowLine(const std::string& line) {
    // PostAndWait blocks the worker until the line has been handled, so lines arrive in order and
    // reading keeps pace with the display.
    platform::MainThread().PostAndWait([this, line] {
        if (!AddLine) return;
        try {
            AddLine(line);
        } catch (const std::exception&) {
            // Showing a line must never cost the run its result.
        }
    });
}

bool TThreadCopy::Cancel() {
    cancelled_ = true;
    std::lock_guard lock(processMutex_);
    if (!process_) return false;  // not started yet, or already ended: nothing to stop
    if (!process_->Interrupt()) return false;
    process_->Quit();
    return true;
}

void TThreadCopy::Execute() {
    Failed = false;
    ErrorText.clear();
    StartError.clear();
    platform::Process* process = nullptr;
    try {
        std::unique_ptr<platform::Process> started;
        try {
            started = platform::Process::Start({ToolPath, Arguments, Environment, LowPriority});
        } catch (const platform::Error& error) {
            StartError = texts::FailureText(error);
            // The detailed reason stays in StartError, while this rethrow makes the run fail with
            // a short text.
            throw platform::Error(kProcessNotCreated);
        }
        {
            std::lock_guard lock(processMutex_);
            process_ = std::move(started);
            process = process_.get();
        }
        // Cancel may have run between the start and the storing of the process, finding nothing to
        // stop.
        if (cancelled_) process->Interrupt();  // cancelled while the tool was starting
        OutputLineSplitter lines([this](const std::string& line) { ShowLine(line); });
        char buffer[65536];
        while (std::size_t got = process->ReadOutput(buffer, sizeof buffer)) lines.Feed(std::string_view(buffer, got));
        // Sends any text after the last line break as the final line.
        lines.Finish();
    } catch (const std::exception& error) {
        Failed = true;
        ErrorText = texts::FailureText(error);
    }
    // A failed read ends the reading, never the wait: the exit code still decides the result.
    if (process) {
        process->CloseOutput();
        ExitCode = process->Wait();
        // The exit code is shown as the output's last line.
        ShowLine(std::to_string(ExitCode));
    } else {
        ShowLine(kWithoutResult);
        ExitCode = -1;
    }
    // A cancelled run reports -1, whatever code the tool exited with.
    if (cancelled_) ExitCode = -1;
    {
        std::lock_guard lock(processMutex_);
        process_.reset();
    }
    // This is posted without waiting, so the body ends right after. ThreadDone therefore defers
    // releasing the worker until this handler has returned.
    platform::MainThread().Post([this] {
        if (OnTerminate) OnTerminate();
    });
}

}  // namespace ibman
