#pragma once
// What the desktop tests share: a QApplication on the offscreen platform, the core's queue joined
// to it, a bounded wait that keeps events moving, and a hand that answers the next modal window.

#include <functional>
#include <string>

#include "app_fixture.h"
#include "gui/main_thread_hooks.h"

class QWidget;

namespace gui_testing {

// Keeps Qt's events and the core's queue moving until the condition holds or the seconds are up;
// gives the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, int seconds = 30);

// Once a modal window is up (one `wanted` accepts, when given), hands it to the action; the action
// closes it. Returns at once.
void WhenModal(std::function<void(QWidget* modal)> action, std::function<bool(QWidget* modal)> wanted = {});
// Closes the next message box with OK and puts its text where `text` points.
void AnswerNextMessageBox(std::string* text);

// The core's sample installation with the desktop joined to the core's queue. Every test is bounded:
// a hung modal loop ends the test program instead of blocking the run.
class DesktopFixture : public app_testing::AppFixture {
protected:
    DesktopFixture();
    ~DesktopFixture() override;

    gui::MainThreadHooks hooks;
};

}  // namespace gui_testing
