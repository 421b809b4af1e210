#pragma once
// The busy indicator: a small light-yellow box at the lower right of the screen while a run is in
// progress. It stays on top, never takes the focus and lets the mouse through to what lies below.
// During cabinet packing it also holds a progress meter.

#include <windows.h>

#include <memory>
#include <string>

#include "app/desktop/indicator_place.h"
#include "app/user_interface.h"

namespace gui_win32 {

class THackHintWindow : public app::BusyIndicator {
public:
    // The window exists hidden until ShowAt; it has no parent and no owner.
    THackHintWindow();
    ~THackHintWindow() override;
    THackHintWindow(const THackHintWindow&) = delete;
    THackHintWindow& operator=(const THackHintWindow&) = delete;

    // Shows the text in rect (its bottom 4 pixels lower), kept on the virtual desktop, topmost and
    // without taking the activation.
    void ShowAt(app::ScreenRect rect, const std::string& text);

    HWND Handle() const { return window_; }
    std::string Text() const;
    // The progress meter while there is one.
    HWND Meter() const { return meter_; }
    // The system's font for hints, in which the text is drawn and measured.
    HFONT Font() const { return font_; }
    // The text's size in that font.
    SIZE TextExtent(const std::string& text) const;

    void SetText(const std::string& text) override;
    void ShowMeter(const std::string& text) override;
    void SetMeterPercent(int percent) override;
    void RemoveMeter() override;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void PaintFrame();

    HWND window_ = nullptr;
    HWND meter_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring text_;
};

// Shows a new indicator at its starting place on the primary display: its right edge on the work
// area's, as wide as the text and as high as a line of it.
class HintIndicators : public app::BusyIndicatorFactory {
public:
    std::unique_ptr<app::BusyIndicator> ShowBusyIndicator(const std::string& text) override;
};

// The primary display's work area (the screen less the taskbar) and the virtual desktop of all
// displays, as the system gives them now.
app::ScreenRect WorkArea();
app::ScreenRect VirtualDesktop();

}  // namespace gui_win32
