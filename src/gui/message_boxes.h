#pragma once
// The program's message boxes, and the handling of an error that leaves a handler: its message in
// an error box, after which the event loop goes on. A box is modal to its owner window only, so
// that the tray's menu always answers.

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/user_interface.h"

namespace gui {

inline constexpr const char* kApplicationTitle = "Ferramenta de Backup";

void ShowInformationBox(QWidget* parent, const std::string& text);
void ShowErrorBox(QWidget* parent, const std::string& text);

// The zip library binding's own error box ("Error"), in place of its standard-error default: its
// fatal messages come before the program ends, when no one would read a terminal.
void InstallZipErrorBox();

// Runs a handler; an error that leaves it is shown in the error box.
void RunHandler(QWidget* parent, const std::function<void()>& handler);

class BoxMessages : public app::UserMessages {
public:
    explicit BoxMessages(QWidget* parent);
    ~BoxMessages() override;

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

    // A failed run's progress window: the next box stands right below it, and it goes once that box
    // has been answered ("...informando os problemas na janela acima...").
    void KeepUntilAnswered(std::unique_ptr<QWidget> window);
    // The run is over: a kept window goes now, unless its box is still waiting.
    void DropKeptWindow();
    QWidget* KeptWindow() const { return kept_.get(); }

private:
    void Show(QMessageBox::Icon icon, const std::string& text);

    QWidget* parent_;
    std::unique_ptr<QWidget> kept_;
    bool boxOverKept_ = false;
};

}  // namespace gui
