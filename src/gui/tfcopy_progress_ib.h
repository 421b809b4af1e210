#pragma once
// The progress window of a backup with "Verbose": the tool's lines, newest at the top, and one
// button that cancels the tool while it runs and reads "OK" once it has ended.
//
// It is modal to no other window, so that the tray's menu answers while it is up. Escape and the
// button cancel; Return and Space never do (no default button, the list holds the focus), so keys
// typed for another window cannot stop a backup. A failed run's window outlives the run's modal
// call: its lines stay in view until the box that tells the failure has been answered.

#include <QDialog>
#include <QObject>
#include <functional>
#include <memory>

#include "ibman/progress_window.h"

class QEventLoop;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace gui {

// The window itself; its button and close box act on the run's state while it has one.
class TFCopyProgressIB : public QDialog {
public:
    explicit TFCopyProgressIB(ibman::ProgressWindow& state);

    QLabel* LProceso;
    QListWidget* LMessages;
    QFrame* Panel1;
    QPushButton* BCancel;

    // The run is over: from now on the window only shows its lines, and its button and close box
    // just close it.
    void Detach() { state_ = nullptr; }
    // Called when the user closes the window once the run allows it.
    std::function<void()> OnClosed;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape presses the button.
    void reject() override;

private:
    ibman::ProgressWindow* state_;
};

// The progress window as the backup manager drives it.
class ProgressWindowOnScreen : public ibman::ProgressWindow {
public:
    // Takes the window of a run that failed, to keep it on the screen a while; without one the
    // window goes with this object like after a success.
    using FailedWindowKeeper = std::function<void(std::unique_ptr<TFCopyProgressIB> window)>;

    explicit ProgressWindowOnScreen(FailedWindowKeeper keeper = {});
    ~ProgressWindowOnScreen() override;

    TFCopyProgressIB& Window() { return *window_; }

    void SetCaption(const std::string& text) override;
    void SetLabelText(const std::string& text) override;
    void SetButtonText(const std::string& text) override;
    std::string ButtonText() const override;
    void InsertLine(const std::string& line) override;
    void ShowMessage(const std::string& text) override;
    void ShowModal(std::function<void()> onIdle) override;
    void Close() override;
    void PostClose() override;

private:
    void EndModalLoop();

    std::unique_ptr<TFCopyProgressIB> window_;
    FailedWindowKeeper keeper_;
    QObject context_;  // calls queued for this object are dropped with it, whatever becomes of the window
    QEventLoop* modalLoop_ = nullptr;
};

}  // namespace gui
