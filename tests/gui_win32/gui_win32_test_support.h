#pragma once
// What the tests of the busy indicator, the progress and history windows and the message boxes
// share beyond the desktop fixture: a light fixture without the sample installation, and message
// boxes found by their title and text among several open at once.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop_fixture.h"
#include "gui_win32/message_pump.h"

namespace gui_win32_testing {

using desktop_testing::PlaceOf;
using desktop_testing::PumpUntil;
using desktop_testing::TextOf;

// The message box of this program with the title and text, or none.
HWND FindBox(const std::string& title, const std::string& text);
// The text a message box shows.
std::string BoxText(HWND box);

// Each test with the program's message loop joined to the core's main-thread queue; boxes a test
// leaves open are closed after it.
class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override;

    gui_win32::MessagePump pump;
};

}  // namespace gui_win32_testing
