#include "app/desktop/indicator_place.h"

namespace app {

ScreenRect StartingRect(const ScreenRect& workArea, int textWidth, int lineHeight) {
    return {workArea.right - textWidth - 10, workArea.bottom - lineHeight - 4, workArea.right, workArea.bottom};
}

ScreenRect IndicatorBounds(ScreenRect rect, const ScreenRect& virtualDesktop) {
    rect.bottom += 4;
    const int width = rect.Width();
    const int height = rect.Height();
    // The desktop's height and width, not its bottom and right edges, as the screen metrics give them.
    if (rect.top + height > virtualDesktop.Height()) rect.top = virtualDesktop.Height() - height;
    if (rect.left + width > virtualDesktop.Width()) rect.left = virtualDesktop.Width() - width;
    if (rect.left < virtualDesktop.left) rect.left = virtualDesktop.left;
    return {rect.left, rect.top, rect.left + width, rect.top + height};
}

}  // namespace app
