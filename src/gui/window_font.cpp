/*
 * Builds the window font from the application's default by trying the listed families in order, at
 * 11 pixels rather than points.
 */
#include "gui/window_font.h"

#include <QApplication>

namespace gui {

QFont WindowFont() {
    QFont font = QApplication::font();
    font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "DejaVu Sans Condensed"});
    font.setPixelSize(11);
    return font;
}

}  // namespace gui
