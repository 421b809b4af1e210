#pragma once
// The progress window of a run with ShowProgress, as the manager sees it: its state and handlers
// here, its widgets behind a few hooks that the desktop front end implements.

#include <functional>
#include <memory>
#include <string>

namespace ibman {

class TIbManager;
class TThreadCopy;

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    bool CloseAllowed = false;
    bool Cancelled = false;
    TThreadCopy* Thread = nullptr;  // the worker while it runs
    TIbManager* Manager = nullptr;
    // The run's result: the worker's exit code once it has ended; -1 until then and after a cancel.
    int ExitCode = -1;

    // The texts set over the design's; the derived window calls it once its widgets exist.
    void FormCreate();
    // Neither the close box nor a close request closes the window while the tool runs.
    bool FormCloseQuery() const { return CloseAllowed; }
    // "&Cancel" interrupts the tool and leaves the window open until the worker ends; "OK" closes.
    // Throws platform::Error when the system refuses the interruption.
    void BCancelClick();

    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetLabelText(const std::string& text) = 0;
    virtual void SetButtonText(const std::string& text) = 0;
    virtual std::string ButtonText() const = 0;
    // Inserts the line at the top of the list: the newest line is always first.
    virtual void InsertLine(const std::string& line) = 0;
    // A message box with an OK button; it does not wait for its answer.
    virtual void ShowMessage(const std::string& text) = 0;
    // Shows the window modally and returns once it has closed; onIdle runs once, at the first idle
    // moment after the window is up.
    virtual void ShowModal(std::function<void()> onIdle) = 0;
    // Closes the window now, or once the message being handled is done; FormCloseQuery decides.
    virtual void Close() = 0;
    virtual void PostClose() = 0;
};

using ProgressWindowFactory = std::function<std::unique_ptr<ProgressWindow>()>;

}  // namespace ibman
