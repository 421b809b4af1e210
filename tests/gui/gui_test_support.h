#pragma once
// What the desktop tests share: a QApplication on the offscreen platform, the core's queue joined
// to it, a bounded wait that keeps events moving, and a hand that answers the next modal window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "gui/main_thread_hooks.h"

class QApplication;
class QWidget;
namespace gui {
class TForm1;
}

namespace gui_testing {

// The test program's QApplication, on whatever platform the environment names; this thread becomes
// the core's main thread.
QApplication* NewTestApplication();

// Keeps Qt's events and the core's queue moving until the condition holds or the seconds are up;
// gives the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, int seconds = 30);

// Once the condition holds, runs the action, once; returns at once. The condition is looked at from
// whatever event loop turns, a run's or a modal window's included.
void When(std::function<bool()> condition, std::function<void()> action);
// Once a modal window is up (one `wanted` accepts, when given), hands it to the action; the action
// closes it. Returns at once.
void WhenModal(std::function<void(QWidget* modal)> action, std::function<bool(QWidget* modal)> wanted = {});
// Closes the next message box with OK and puts its text where `text` points.
void AnswerNextMessageBox(std::string* text);
// Closes every message box with OK, for the rest of the test, adding its text to `texts`.
void AnswerEveryMessageBox(std::vector<std::string>* texts);

// The core's sample installation with the desktop joined to the core's queue. Every test is bounded:
// a hung modal loop ends the test program instead of blocking the run.
class DesktopFixture : public app_testing::AppFixture {
protected:
    DesktopFixture();
    ~DesktopFixture() override;

    // The stand-in backup tool becomes a shell script with this body.
    void SetToolScript(const std::string& body);
    // The settings window on a config.ini of the sample installation with these further lines.
    std::unique_ptr<gui::TForm1> NewForm(const std::string& settings);
    // Forgets the hands of When and its kin that are still waiting: what they would look at (a
    // failed test's locals, its window) may be gone.
    void DropWaitingHands();

    gui::MainThreadHooks hooks;
};

}  // namespace gui_testing
