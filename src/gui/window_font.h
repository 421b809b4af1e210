#pragma once
// The font of the program's windows: the settings window's, which the progress window takes too.

#include <QFont>

namespace gui {

// "MS Sans Serif" at 8 points of a 96-dots display (11 pixels), or the nearest font this desktop has.
QFont WindowFont();

}  // namespace gui
