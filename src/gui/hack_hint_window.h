#pragma once
// The busy indicator: a small light-yellow box at the lower right of the screen while a run is in
// progress. It stays on top, never takes the focus and lets the mouse through to what lies below.
// During cabinet packing it also holds a progress meter.

#include <QString>
#include <QWidget>
#include <memory>

#include "app/desktop/indicator_place.h"
#include "app/user_interface.h"

class QProgressBar;

namespace gui {

class THackHintWindow : public QWidget, public app::BusyIndicator {
public:
    THackHintWindow();
    ~THackHintWindow() override;

    void ShowAt(app::ScreenRect rect, const QString& text);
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
