#pragma once
// Places a window in the middle of the primary display's work area.

class QWidget;

namespace gui {

void CentreOnScreen(QWidget& window);

}  // namespace gui
