/*
 * Centres a window's frame, border included, on the primary screen's available area.
 */
#include "gui/screen_centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace gui {

void CentreOnScreen(QWidget& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, nothing moves.
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace gui
