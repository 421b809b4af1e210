#include "on_a_desktop.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace wm_testing {

using gui_testing::PumpUntil;

void OnADesktop::Start(const std::string& settings) {
    form = NewForm(settings);
    ASSERT_TRUE(form->ShowTrayIcon()) << "trayer offers no tray";
    // Embedded: the icon stands alone in trayer's panel, at the screen's lower right corner. An icon
    // of an earlier test that trayer still holds would move ours while the test clicks it.
    const QRect screen = QApplication::primaryScreen()->geometry();
    ASSERT_TRUE(PumpUntil([this, screen] {
        const QRect icon = form->CoolTrayIcon1->geometry();
        const int rightEdge = icon.x() + icon.width();
        return icon.width() > 0 && icon.bottom() >= screen.bottom() - 40 && rightEdge >= screen.right() - 1 &&
               rightEdge <= screen.right() + 1;
    })) << "the icon stands at " << form->CoolTrayIcon1->geometry().x() << "," << form->CoolTrayIcon1->geometry().y()
        << " " << form->CoolTrayIcon1->geometry().width() << "x" << form->CoolTrayIcon1->geometry().height();
}

void OnADesktop::TearDown() {
    // The icon's window goes now, not at some later event loop of the next test.
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    DesktopFixture::TearDown();
}

bool OnADesktop::OpenTrayMenu() {
    // Two clicks on one spot within moments are a double click, which opens no menu: each click
    // lands 8 pixels away from the one before.
    const int side = (trayClicks_++ % 2 == 0) ? -4 : 4;
    if (!ClickAt(form->CoolTrayIcon1->geometry().center() + QPoint(side, 0), 3)) return false;
    return PumpUntil([this] { return form->PopupMenu1->isVisible(); });
}

bool OnADesktop::Choose(QAction* item) {
    QMenu& menu = *form->PopupMenu1;
    return ClickAt(menu.mapToGlobal(menu.actionGeometry(item).center()), 1);
}

bool OnADesktop::AwaitActive(QWidget& window) {
    return PumpUntil([&window] {
        // Framed too: the title bar openbox draws is where its close box is clicked.
        return window.isVisible() && !window.isMinimized() && QApplication::activeWindow() == &window &&
               FrameOf(static_cast<std::uint32_t>(window.winId())).top > 0 &&
               ActiveWindow() == window.winId() && WindowState(static_cast<std::uint32_t>(window.winId())) == 1;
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
