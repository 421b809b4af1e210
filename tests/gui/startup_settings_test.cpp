// Start-up of the tray application with settings it cannot read: a box says so, instead of a window
// that starts on defaults as if there were no settings at all.

#include "gui/tform1.h"
#include "gui_test_support.h"

namespace gui_testing {
namespace {

using StartUp = DesktopFixture;

TEST_F(StartUp, AnUnreadableSettingsFileIsShownInABox) {
    testing_support::MakeFolders(configPath);  // a folder in its place: unreadable even for root
    std::string shown;
    AnswerNextMessageBox(&shown);
    gui::TForm1 form(configPath);
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.rfind("Não foi possível ler " + configPath + ": ", 0), 0u) << shown;
    EXPECT_FALSE(form.Timer1.isActive());
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace gui_testing
