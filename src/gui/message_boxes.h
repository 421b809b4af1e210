#pragma once
// The program's message boxes, and the handling of an error that leaves a handler: its message in
// an error box. No box ever waits for its answer: the call returns at once and the box stays until
// the user answers it, so that nothing a person has to click stands between the schedule and the
// next backup. A box is modal to its owner window only, so that the tray's menu always answers.

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/user_interface.h"

namespace gui {

inline constexpr const char* kApplicationTitle = "Ferramenta de Backup";

// Opens a box over parent (when it is shown) and returns at once; the box goes once answered.
void ShowInformationBox(QWidget* parent, const std::string& text);
void ShowErrorBox(QWidget* parent, const std::string& text);
// A question with "Sim" and "Não"; onYes runs when the user answers "Sim". Returns at once.
void AskQuestion(QWidget* parent, const std::string& text, std::function<void()> onYes);

// The zip library binding's own error box ("Error"), in place of its standard-error default.
void InstallZipErrorBox();

// Runs a handler; an error that leaves it is shown in the error box.
void RunHandler(QWidget* parent, const std::function<void()>& handler);

class BoxMessages : public app::UserMessages {
public:
    explicit BoxMessages(QWidget* parent);
    ~BoxMessages() override;

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

    // A failed run's progress window: the next box stands right below it, and the window goes once
    // that box has been answered ("...informando os problemas na janela acima...").
    void KeepUntilAnswered(std::unique_ptr<QWidget> window);
    // The run is over: a kept window that no box speaks of goes now.
    void DropKeptWindow();
    QWidget* KeptWindow() const { return kept_.get(); }

private:
    void Show(QMessageBox::Icon icon, const std::string& text);

    QWidget* parent_;
    std::unique_ptr<QWidget> kept_;
};

}  // namespace gui
