#pragma once
// A desktop of its own for the tests of what only a window manager shows: Xvfb on a free display of
// 1280x800, openbox (which draws minimise, maximise and close boxes on every window) and a tray
// (trayer), started one after the other before the QApplication, which then runs on them, each
// waited for by what it announces and by its X events. Where one of them is not installed, the tests are skipped with a
// message saying which.

#include <gtest/gtest.h>

#include <QPoint>
#include <cstdint>
#include <string>

namespace wm_testing {

// Empty when every program is there; else which are missing.
const std::string& MissingPrograms();
// Empty when the desktop came up; else what went wrong.
const std::string& StartFailure();

// The window openbox holds active, the state its WM_STATE gives (0 withdrawn, 1 normal, 3 iconic),
// whether a property is set on a window.
std::uint32_t ActiveWindow();
int WindowState(std::uint32_t window);
bool HasProperty(std::uint32_t window, const char* name);
// The frame openbox draws around a window (_NET_FRAME_EXTENTS): all zero until it has framed it.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents FrameOf(std::uint32_t window);
// Whether openbox stacks window a above window b (_NET_CLIENT_LIST_STACKING, bottom first).
bool StacksAbove(std::uint32_t a, std::uint32_t b);

// The window a click at this point of the screen goes to: the deepest one mapped there.
std::uint32_t WindowAt(QPoint point);

// Runs xdotool with the arguments (key presses, clicks and moves as a user makes them); false,
// with its output in the test's failure, when it fails.
bool Xdotool(const std::string& arguments);
// Moves the pointer to a point of the screen and clicks the button there (1 left, 3 right).
bool ClickAt(QPoint point, int button);

}  // namespace wm_testing

// First statement of each test: skipped where a program is missing, failed where the desktop did
// not come up.
#define REQUIRE_DESKTOP()                                                                          \
    do {                                                                                           \
        if (!wm_testing::MissingPrograms().empty()) GTEST_SKIP() << wm_testing::MissingPrograms(); \
        ASSERT_EQ(wm_testing::StartFailure(), "");                                                 \
    } while (false)
