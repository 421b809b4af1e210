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
    // Embedded: the icon stands in trayer's panel at the screen's lower right.
    const QRect screen = QApplication::primaryScreen()->geometry();
    ASSERT_TRUE(PumpUntil([this, screen] {
        const QRect icon = form->CoolTrayIcon1->geometry();
        return icon.width() > 0 && icon.bottom() >= screen.bottom() - 40 && icon.right() >= screen.right() - 40;
    }));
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
        return window.isVisible() && !window.isMinimized() && QApplication::activeWindow() == &window &&
               ActiveWindow() == window.winId() && WindowState(static_cast<std::uint32_t>(window.winId())) == 1;
    });
}

}  // namespace wm_testing
