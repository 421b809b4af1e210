#pragma once
// What the tests of the busy indicator, the progress and history windows and the message boxes
// share beyond the desktop fixture: a light fixture without the sample installation.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop_fixture.h"
#include "gui_win32/message_pump.h"

namespace gui_win32_testing {

using desktop_testing::BoxText;
using desktop_testing::FindBox;
using desktop_testing::PlaceOf;
using desktop_testing::PumpUntil;
using desktop_testing::TextOf;

// Each test with the program's message loop joined to the core's main-thread queue; boxes a test
// leaves open are closed after it.
class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override;

    gui_win32::MessagePump pump;
};

}  // namespace gui_win32_testing
