#pragma once
// The settings window on the tests' own desktop, its icon in the tray, and the tray driven as a
// user drives it: the right button on the icon, a click on an item.

#include <QAction>
#include <memory>
#include <optional>

#include "gui/tform1.h"
#include "gui_test_support.h"
#include "x_desktop.h"

namespace wm_testing {

class OnADesktop : public gui_testing::DesktopFixture {
protected:
    // Makes the window with these settings and waits until the tray holds its icon.
    void Start(const std::string& settings);
    // Opens the tray's menu with the right button on the icon; a failure says what stood in the way.
    ::testing::AssertionResult OpenTrayMenu();
    // Clicks an item of the open menu.
    bool Choose(QAction* item);
    // Waits until the window is shown, framed, not minimised, and the active window for openbox and Qt.
    bool AwaitActive(QWidget& window);
    // Shows `other` over the window, a little larger, and waits until it is active and above it.
    bool CoverWith(QWidget& other, const QWidget& window);
    void TearDown() override;

    std::unique_ptr<gui::TForm1> form;

private:
    // A point of the icon, `offset` pixels right of its centre, once the icon has settled at its
    // place and is what a click there reaches.
    std::optional<QPoint> IconSpot(int offset) const;

    int trayClicks_ = 0;
};

}  // namespace wm_testing
