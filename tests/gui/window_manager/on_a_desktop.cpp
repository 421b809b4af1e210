#include "on_a_desktop.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>

namespace wm_testing {

using gui_testing::PumpUntil;

void OnADesktop::Start(const std::string& settings) {
    form = NewForm(settings);
    ASSERT_TRUE(form->ShowTrayIcon()) << "trayer offers no tray";
    ASSERT_TRUE(PumpUntil([this] { return IconSpot(0).has_value(); }))
        << "the icon stands at " << form->CoolTrayIcon1->geometry().x() << "," << form->CoolTrayIcon1->geometry().y()
        << " " << form->CoolTrayIcon1->geometry().width() << "x" << form->CoolTrayIcon1->geometry().height()
        << ", under its centre lies window " << WindowAt(form->CoolTrayIcon1->geometry().center());
}

std::optional<QPoint> OnADesktop::IconSpot(int offset) const {
    // Embedded, the icon stands alone in trayer's panel, at the screen's lower right corner; until
    // then it may still move (as it would for an icon of an earlier test that trayer still holds).
    const QRect screen = QApplication::primaryScreen()->geometry();
    const QRect icon = form->CoolTrayIcon1->geometry();
    const int rightEdge = icon.x() + icon.width();
    if (icon.width() <= 0 || icon.bottom() < screen.bottom() - 40 || rightEdge < screen.right() - 1 ||
        rightEdge > screen.right() + 1)
        return std::nullopt;
    // The icon is placed before openbox maps the tray's frame: a right click on the bare desktop then
    // opens openbox's own menu, which holds the pointer from then on.
    const QPoint spot = icon.center() + QPoint(offset, 0);
    const std::uint32_t there = WindowAt(spot);
    const auto windows = QApplication::topLevelWidgets();
    if (std::none_of(windows.begin(), windows.end(),
                     [there](const QWidget* window) { return window->internalWinId() == there; }))
        return std::nullopt;
    return spot;
}

void OnADesktop::TearDown() {
    DropWaitingHands();  // they would look at the window about to go
    // The icon's window goes now, not at some later event loop of the next test.
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    DesktopFixture::TearDown();
}

::testing::AssertionResult OnADesktop::OpenTrayMenu() {
    // Two clicks on one spot within moments are a double click, which opens no menu: each click
    // lands 8 pixels away from the one before.
    const int side = (trayClicks_++ % 2 == 0) ? -4 : 4;
    std::optional<QPoint> spot;
    if (!PumpUntil([this, side, &spot] { return (spot = IconSpot(side)).has_value(); }))
        return ::testing::AssertionFailure() << "the tray icon is not at its place, or not what lies there";
    if (!ClickAt(*spot, 3)) return ::testing::AssertionFailure() << "xdotool failed";
    if (!PumpUntil([this] { return form->PopupMenu1->isVisible(); }))
        return ::testing::AssertionFailure()
               << "a right click on the icon at " << spot->x() << "," << spot->y() << " opened no menu";
    return ::testing::AssertionSuccess();
}

bool OnADesktop::Choose(QAction* item) {
    QMenu& menu = *form->PopupMenu1;
    return ClickAt(menu.mapToGlobal(menu.actionGeometry(item).center()), 1);
}

bool OnADesktop::AwaitActive(QWidget& window) {
    return PumpUntil([&window] {
        // Framed too: the title bar openbox draws is where its close box is clicked.
        return window.isVisible() && !window.isMinimized() && QApplication::activeWindow() == &window &&
               FrameOf(static_cast<std::uint32_t>(window.winId())).top > 0 && ActiveWindow() == window.winId() &&
               WindowState(static_cast<std::uint32_t>(window.winId())) == 1;
    });
}

bool OnADesktop::CoverWith(QWidget& other, const QWidget& window) {
    other.setWindowTitle("outra janela");
    other.setGeometry(window.geometry().adjusted(-20, -20, 20, 20));
    other.show();
    return AwaitActive(other) &&
           StacksAbove(static_cast<std::uint32_t>(other.winId()), static_cast<std::uint32_t>(window.winId()));
}

}  // namespace wm_testing
