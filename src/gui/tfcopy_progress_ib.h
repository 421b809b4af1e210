#pragma once
// The progress window of a backup with "Verbose": the tool's lines, newest at the top, and one
// button that cancels the tool while it runs and reads "OK" once it has ended.

#include <QDialog>

#include "ibman/progress_window.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace gui {

class TFCopyProgressIB : public QDialog, public ibman::ProgressWindow {
public:
    TFCopyProgressIB();

    QLabel* LProceso;
    QListWidget* LMessages;
    QFrame* Panel1;
    QPushButton* BCancel;

    void SetCaption(const std::string& text) override;
    void SetLabelText(const std::string& text) override;
    void SetButtonText(const std::string& text) override;
    std::string ButtonText() const override;
    void InsertLine(const std::string& line) override;
    void ShowMessage(const std::string& text) override;
    void ShowModal(std::function<void()> onIdle) override;
    void Close() override;
    void PostClose() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape presses the button.
    void reject() override;
};

}  // namespace gui
