#pragma once
// The program's message boxes, and the handling of an error that leaves a handler: its message in
// an error box. No box ever waits for its answer: each one runs on a thread of its own and the call
// returns at once, so that nothing a person has to click stands between the schedule and the next
// backup; an answer that matters comes back to the main thread. A box is modal to its owner window
// only, so that the tray's menu always answers.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/user_interface.h"

namespace gui_win32 {

class TFCopyProgressIB;

inline constexpr const char* kApplicationTitle = "Ferramenta de Backup";

// Opens a box over owner (when it is shown) and returns at once; the box goes once answered. A box
// with the same title and text still open is brought to the front instead of opened again.
void ShowInformationBox(HWND owner, const std::string& text);
void ShowErrorBox(HWND owner, const std::string& text);
// A question with "Sim" and "Não" ("Não" the default); onYes runs on the main thread when the user
// answers "Sim". Returns at once.
void AskQuestion(HWND owner, const std::string& text, std::function<void()> onYes);

// The zip library binding's own error box ("Error"), in place of its standard-error default.
void InstallZipErrorBox();

// Runs a handler; an error that leaves it is shown in the error box.
void RunHandler(HWND owner, const std::function<void()>& handler);

// The boxes opened and not yet answered.
std::size_t OpenBoxCount();
// The program's end (main thread): the boxes still open are closed as if answered "OK" or "Não",
// nothing of their answers runs, and their threads have ended when it returns.
void CloseOpenBoxes();

class BoxMessages : public app::UserMessages {
public:
    explicit BoxMessages(HWND owner);
    ~BoxMessages() override;

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

    // A failed run's progress window: the next box stands right below it, and the window goes once
    // that box has been answered ("...informando os problemas na janela acima...").
    void KeepUntilAnswered(std::unique_ptr<TFCopyProgressIB> window);
    // The run is over: a kept window that no box speaks of goes now.
    void DropKeptWindow();
    TFCopyProgressIB* KeptWindow() const { return kept_.get(); }

private:
    void Show(UINT icon, const std::string& text);

    HWND owner_;
    std::unique_ptr<TFCopyProgressIB> kept_;
};

}  // namespace gui_win32
