#pragma once
// The busy indicator: a small light-yellow box at the lower right of the screen while a run is in
// progress. It stays on top, never takes the focus and lets the mouse through to what lies below.
// During cabinet packing it also holds a progress meter.

#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/user_interface.h"

class QProgressBar;

namespace gui {

// A rectangle as the screen metrics give it: right and bottom are one past the last pixel.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where the indicator starts: right edge on the work area's right edge, bottom on its bottom, as
// wide as the text plus 10 and as high as a line of it.
ScreenRect StartingRect(const QRect& workArea, int textWidth, int lineHeight);
// The bounds ShowAt gives the window: 4 pixels added below, then kept inside the virtual desktop's
// width and height.
QRect IndicatorBounds(ScreenRect rect, const QRect& virtualDesktop);

class THackHintWindow : public QWidget, public app::BusyIndicator {
public:
    THackHintWindow();
    ~THackHintWindow() override;

    void ShowAt(ScreenRect rect, const QString& text);
    QString Text() const { return text_; }
    QProgressBar* Meter() const { return meter_; }

    void SetText(const std::string& text) override;
    void ShowMeter(const std::string& text) override;
    void SetMeterPercent(int percent) override;
    void RemoveMeter() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QProgressBar* meter_ = nullptr;
};

// Shows a new indicator at its starting place on the primary display.
class HintIndicators : public app::BusyIndicatorFactory {
public:
    std::unique_ptr<app::BusyIndicator> ShowBusyIndicator(const std::string& text) override;
};

}  // namespace gui
