/*
 * Closes any message box a test left open after each test.
 */
#include "gui_win32_test_support.h"

#include "gui_win32/message_boxes.h"

namespace gui_win32_testing {

void DesktopTest::TearDown() { gui_win32::CloseOpenBoxes(); }

}  // namespace gui_win32_testing
