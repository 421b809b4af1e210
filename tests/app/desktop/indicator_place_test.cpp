// The busy indicator's place: at the lower right of the primary display's work area, lifted onto
// the virtual desktop, whatever the taskbar's side and the other displays.

#include "app/desktop/indicator_place.h"

#include <gtest/gtest.h>

#include <ostream>

namespace app {

void PrintTo(const ScreenRect& rect, std::ostream* out) {
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

}  // namespace app

namespace {

struct PlacementCase {
    const char* name;
    app::ScreenRect workArea;
    app::ScreenRect desktop;
    int textWidth;
    app::ScreenRect expected;  // for lines 13 high
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class IndicatorPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(IndicatorPlacement, FollowsTheWorkAreaAndStaysOnTheDesktop) {
    const auto& c = GetParam();
    EXPECT_EQ(app::IndicatorBounds(app::StartingRect(c.workArea, c.textWidth, 13), c.desktop), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IndicatorPlacement,
    ::testing::Values(
        // Its lower 4 pixels lie over a taskbar at the bottom.
        PlacementCase{"taskbar at the bottom", {0, 0, 1024, 738}, {0, 0, 1024, 768}, 100, {914, 721, 1024, 742}},
        // With the work area reaching the desktop's bottom, the box is lifted onto it.
        PlacementCase{"taskbar at the top", {0, 30, 1024, 768}, {0, 0, 1024, 768}, 100, {914, 747, 1024, 768}},
        PlacementCase{"taskbar at the right", {0, 0, 984, 768}, {0, 0, 1024, 768}, 100, {874, 747, 984, 768}},
        PlacementCase{
            "second display to the left", {0, 0, 1024, 738}, {-1280, 0, 1024, 1024}, 100, {914, 721, 1024, 742}},
        // The desktop's height counts, not its bottom edge: a display above leaves the box where it is.
        PlacementCase{"second display above", {0, 0, 1024, 738}, {0, -768, 1024, 768}, 100, {914, 721, 1024, 742}},
        // A text wider than the display: the box starts at the desktop's left edge and runs past its right.
        PlacementCase{"text wider than the display", {0, 0, 100, 738}, {0, 0, 100, 768}, 100, {0, 721, 110, 742}}));

// A place asked for beyond the desktop's right and bottom is moved back onto it, its size kept.
TEST(IndicatorBounds, KeepsAPlaceBeyondTheDesktopOnIt) {
    EXPECT_EQ(app::IndicatorBounds({1000, 760, 1110, 773}, {0, 0, 1024, 768}), (app::ScreenRect{914, 751, 1024, 768}));
}

}  // namespace
