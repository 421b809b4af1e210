// The busy indicator as a real window: how it is made and stands among windows, where it goes, how
// it paints, and its meter.

#include "gui_win32/hack_hint_window.h"

#include <commctrl.h>

#include <algorithm>
#include <ostream>

#include "gui_win32_test_support.h"

namespace app {

void PrintTo(const ScreenRect& rect, std::ostream* out) {
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

}  // namespace app

namespace gui_win32_testing {
namespace {

// A plain window of the test's own, under the indicator and active.
class TestWindow {
public:
    TestWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = L"HintWindowTestWindow";
        ::RegisterClassW(&windowClass);
        window = ::CreateWindowExW(0, L"HintWindowTestWindow", L"active", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1280,
                                   800, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SetForegroundWindow(window);
        PumpUntil([this] { return ::GetForegroundWindow() == window; });
    }
    ~TestWindow() { ::DestroyWindow(window); }

    HWND window;
};

RECT Bounds(HWND window) {
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    return bounds;
}

app::ScreenRect Edges(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

class HintWindow : public DesktopTest {};

TEST_F(HintWindow, IsAToolPopupWithItsOwnClassNoParentAndNoOwner) {
    gui_win32::THackHintWindow indicator;
    indicator.ShowAt({800, 700, 910, 713}, "Executando Backup...");
    HWND window = indicator.Handle();
    wchar_t className[32] = L"";
    ::GetClassNameW(window, className, 32);
    EXPECT_STREQ(className, L"THackHintWindow");
    EXPECT_TRUE(::GetClassLongPtrW(window, GCL_STYLE) & CS_SAVEBITS);
    // The system adds WS_CLIPSIBLINGS to every top-level window, and WS_VISIBLE once shown.
    EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_VISIBLE | WS_CLIPSIBLINGS), WS_POPUP | WS_BORDER);
    EXPECT_TRUE(::IsWindowVisible(window));
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & ~(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    // Clicks pass through to any program's window, not only this thread's.
    EXPECT_TRUE((exStyle & WS_EX_LAYERED) && (exStyle & WS_EX_TRANSPARENT));
    EXPECT_EQ(::GetParent(window), nullptr);
    EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(indicator.Text(), "Executando Backup...");
}

// Clicking on the indicator reaches the window below it, and showing it takes no activation.
TEST_F(HintWindow, LetsTheMouseThroughAndLeavesTheActiveWindowActive) {
    TestWindow below;
    ASSERT_EQ(::GetForegroundWindow(), below.window);
    gui_win32::THackHintWindow indicator;
    indicator.ShowAt({800, 700, 910, 713}, "Executando Backup...");
    PumpUntil([&] { return ::IsWindowVisible(indicator.Handle()); });
    EXPECT_EQ(::GetForegroundWindow(), below.window);
    EXPECT_EQ(::GetActiveWindow(), below.window);

    const POINT inside{850, 710};
    EXPECT_EQ(::SendMessageW(indicator.Handle(), WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTTRANSPARENT);
    EXPECT_EQ(::WindowFromPoint(inside), below.window);
}

struct PlaceCase {
    const char* name;
    app::ScreenRect asked;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class HintWindowPlace : public DesktopTest, public ::testing::WithParamInterface<PlaceCase> {};

// Where ShowAt puts the window on this desktop: 4 pixels lower than asked, kept on the desktop.
TEST_P(HintWindowPlace, ShowAtPutsTheWindowWhereThePlacementSays) {
    gui_win32::THackHintWindow indicator;
    indicator.ShowAt(GetParam().asked, "Executando Backup...");
    const app::ScreenRect expected = app::IndicatorBounds(GetParam().asked, gui_win32::VirtualDesktop());
    EXPECT_EQ(Edges(Bounds(indicator.Handle())), expected);
    EXPECT_EQ(expected.Height(), GetParam().asked.Height() + 4);
}

// The display here is at least 1024 x 768 (the test run's is 1280 x 800).
INSTANTIATE_TEST_SUITE_P(HintWindow, HintWindowPlace,
                         ::testing::Values(PlaceCase{"inside", {800, 700, 910, 713}},
                                           PlaceCase{"over the bottom edge", {800, 790, 910, 803}},
                                           PlaceCase{"over the right edge", {1200, 700, 1310, 713}},
                                           PlaceCase{"left of the desktop", {-50, 700, 60, 713}}));

// A taskbar's place, as the insets it takes from the display's edges.
struct WorkAreaCase {
    const char* name;
    RECT insets;
};

void PrintTo(const WorkAreaCase& c, std::ostream* out) { *out << c.name; }

// The system's work area for the life of the object (under Wine the process's own; on Windows the
// desktop's, put back after).
class ScopedWorkArea {
public:
    explicit ScopedWorkArea(RECT area) {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &old_, 0);
        set_ = ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0) != 0;
    }
    ~ScopedWorkArea() { ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &old_, 0); }
    bool Set() const { return set_; }

private:
    RECT old_{};
    bool set_ = false;
};

class HintWindowStart : public DesktopTest, public ::testing::WithParamInterface<WorkAreaCase> {};

// A run's indicator: right edge on the work area's right edge, as wide as its text plus 10 and as
// high as a line plus 8, its bottom 4 pixels over a taskbar below or on the desktop's bottom.
TEST_P(HintWindowStart, StandsAtTheLowerRightOfTheWorkArea) {
    const app::ScreenRect display = gui_win32::VirtualDesktop();
    const RECT insets = GetParam().insets;
    const RECT area{display.left + insets.left, display.top + insets.top, display.right - insets.right,
                    display.bottom - insets.bottom};
    ScopedWorkArea workArea(area);
    ASSERT_TRUE(workArea.Set());
    ASSERT_EQ(Edges(area), gui_win32::WorkArea());
    gui_win32::HintIndicators indicators;
    auto shown = indicators.ShowBusyIndicator("Executando Backup...");
    auto& indicator = dynamic_cast<gui_win32::THackHintWindow&>(*shown);
    const int width = indicator.TextExtent("Executando Backup...").cx + 10;
    const int height = indicator.TextExtent("E").cy + 8;
    const int bottom = std::min<int>(area.bottom + 4, display.Height());
    EXPECT_EQ(Edges(Bounds(indicator.Handle())),
              (app::ScreenRect{area.right - width, bottom - height, area.right, bottom}));
}

INSTANTIATE_TEST_SUITE_P(HintWindow, HintWindowStart,
                         ::testing::Values(WorkAreaCase{"taskbar at the bottom", {0, 0, 0, 30}},
                                           WorkAreaCase{"taskbar at the top", {0, 30, 0, 0}},
                                           WorkAreaCase{"taskbar at the right", {0, 0, 80, 0}},
                                           WorkAreaCase{"taskbar at the left", {80, 0, 0, 0}}));

// Light yellow inside, the text in the hint text colour from 2 pixels in, a raised edge around.
TEST_F(HintWindow, PaintsItsTextOnLightYellowWithARaisedEdge) {
    gui_win32::THackHintWindow indicator;
    indicator.ShowAt({800, 700, 1000, 713}, "Executando Backup...");
    HWND window = indicator.Handle();
    ::UpdateWindow(window);
    HDC dc = ::GetWindowDC(window);
    const RECT bounds = Bounds(window);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    EXPECT_EQ(::GetPixel(dc, width - 4, height / 2), RGB(255, 255, 128));
    EXPECT_EQ(::GetPixel(dc, 0, 0), ::GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(::GetPixel(dc, width - 1, height - 1), ::GetSysColor(COLOR_3DDKSHADOW));
    bool textDrawn = false;
    for (int x = 3; x < 40 && !textDrawn; ++x)
        for (int y = 3; y < height - 2 && !textDrawn; ++y)
            textDrawn = ::GetPixel(dc, x, y) == ::GetSysColor(COLOR_INFOTEXT);
    EXPECT_TRUE(textDrawn);
    // Nothing drawn left of or above the text's inset.
    for (int y = 1; y < height - 1; ++y) EXPECT_EQ(::GetPixel(dc, 1, y), RGB(255, 255, 128)) << y;
    ::ReleaseDC(window, dc);
}

TEST_F(HintWindow, MeterGrowsTheBoxToTheLeftAndLetsTheMouseThrough) {
    gui_win32::THackHintWindow indicator;
    indicator.ShowAt({800, 700, 910, 713}, "Executando Backup...");
    const RECT before = Bounds(indicator.Handle());
    indicator.ShowMeter("Compactando...");
    const int textWidth = indicator.TextExtent("Compactando...").cx;
    HWND meter = indicator.Meter();
    ASSERT_NE(meter, nullptr);
    wchar_t className[32] = L"";
    ::GetClassNameW(meter, className, 32);
    EXPECT_STREQ(className, PROGRESS_CLASSW);
    RECT place = Bounds(meter);
    ::MapWindowPoints(nullptr, indicator.Handle(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(Edges(place), (app::ScreenRect{textWidth + 5, 1, textWidth + 155, 17}));
    const RECT after = Bounds(indicator.Handle());
    EXPECT_EQ(after.right, before.right - 5);
    EXPECT_EQ(after.right - after.left, textWidth + 160);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.bottom, before.bottom);
    const RECT meterBounds = Bounds(meter);
    EXPECT_EQ(::SendMessageW(meter, WM_NCHITTEST, 0, MAKELPARAM(meterBounds.left + 2, meterBounds.top + 2)),
              HTTRANSPARENT);

    indicator.SetMeterPercent(40);
    EXPECT_EQ(::SendMessageW(meter, PBM_GETPOS, 0, 0), 40);
    indicator.RemoveMeter();
    EXPECT_EQ(indicator.Meter(), nullptr);
    EXPECT_FALSE(::IsWindow(meter));
    EXPECT_EQ(indicator.Text(), "Compactando...");
    EXPECT_EQ(Edges(Bounds(indicator.Handle())), Edges(after));
}

TEST_F(HintWindow, GoesWithItsObject) {
    HWND window = nullptr;
    {
        gui_win32::HintIndicators indicators;
        auto indicator = indicators.ShowBusyIndicator("Executando Backup...");
        window = dynamic_cast<gui_win32::THackHintWindow&>(*indicator).Handle();
        EXPECT_TRUE(::IsWindowVisible(window));
    }
    EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
}  // namespace gui_win32_testing
