#pragma once
// What the Windows desktop's tests share: the program's message loop joined to the core, a bounded
// wait that keeps the messages moving, the message boxes found and answered as a user would, and
// the settings window on the sample installation.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app_fixture.h"
#include "gui_win32/message_pump.h"

namespace gui_win32 {
class TForm1;
}

namespace desktop_testing {

// Keeps the messages and the core's queue moving until the condition holds or the seconds are up;
// gives the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, int seconds = 30);

// A message box of this program (on any of its threads; never another test program's) with the
// title, and the text when given; none when no such box is open.
HWND FindBox(const std::string& title, const std::optional<std::string>& text = std::nullopt);
// The text a message box shows.
std::string BoxText(HWND box);
// Waits for a box with the title, answers it with the button (IDOK, IDYES, IDNO) and gives its text.
std::string AnswerBox(int button = IDOK, const std::string& title = "Ferramenta de Backup");

// The text of a window or control.
std::string TextOf(HWND window);
// Places in client coordinates of the control's parent.
RECT PlaceOf(HWND control);

class DesktopFixture : public app_testing::AppFixture {
protected:
    DesktopFixture();
    ~DesktopFixture() override;

    // The settings window on a config.ini of the sample installation with these further lines.
    std::unique_ptr<gui_win32::TForm1> NewForm(const std::string& settings);

    gui_win32::MessagePump pump;
};

}  // namespace desktop_testing
