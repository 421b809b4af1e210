#pragma once
// Where the busy indicator stands on the screen, worked out on plain numbers so that every desktop
// front end places it alike: at the lower right of the work area, kept on the virtual desktop.

namespace app {

// A rectangle as the screen metrics give it: right and bottom are one past the last pixel.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Where the indicator starts: right edge on the work area's right edge, bottom on its bottom, as
// wide as the text plus 10 and as high as a line of it plus 4.
ScreenRect StartingRect(const ScreenRect& workArea, int textWidth, int lineHeight);
// The bounds the indicator is shown at: 4 pixels added below, then moved to keep within the
// virtual desktop's width and height, and never left of its left edge.
ScreenRect IndicatorBounds(ScreenRect rect, const ScreenRect& virtualDesktop);

}  // namespace app
