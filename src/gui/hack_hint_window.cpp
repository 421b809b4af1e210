/*
 * A frameless, always-on-top widget that ignores input, paints a yellow box with a raised edge and
 * wrapped text, and comes with a factory that shows one. ShowBusyIndicator measures the text and
 * asks StartingRect for a place in the primary screen's work area. ShowAt then passes that place
 * through IndicatorBounds against the virtual desktop before showing it. ShowMeter widens the box
 * to the left and puts a progress bar beside the text. SetMeterPercent does nothing until a meter
 * exists, and RemoveMeter deletes the bar and clears the pointer.
 */
#include "gui/hack_hint_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QToolTip>

namespace gui {
namespace {

const QColor kBackground(255, 255, 128);
constexpr int kBorder = 1;  // the raised edge around the client area
constexpr int kTextInset = 2;
// Width and height of the progress bar in pixels.
const QSize kMeterSize(150, 16);
const QColor kMeterUsed(0, 0, 128);

// Qt gives a rectangle by its origin and size; the placement works on its edges.
app::ScreenRect Edges(const QRect& rect) {
    // Right and bottom are origin plus size, one past QRect's own right() and bottom(): x 10 and
    // width 100 give right 110.
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

}  // namespace

THackHintWindow::THackHintWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint) {
    // Together with the window flags, this keeps show() and raise() from taking the focus from the
    // window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    colours.setColor(QPalette::WindowText, QToolTip::palette().color(QPalette::ToolTipText));
    setPalette(colours);
    setAutoFillBackground(true);
}

THackHintWindow::~THackHintWindow() = default;

void THackHintWindow::ShowAt(app::ScreenRect rect, const QString& text) {
    text_ = text;
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an empty rectangle is passed as the bounds.
    const app::ScreenRect bounds = app::IndicatorBounds(rect, Edges(screen ? screen->virtualGeometry() : QRect()));
    setGeometry(bounds.left, bounds.top, bounds.Width(), bounds.Height());
    show();
    raise();
    update();
}

void THackHintWindow::SetText(const std::string& text) {
    text_ = QString::fromStdString(text);
    update();
}

void THackHintWindow::ShowMeter(const std::string& text) {
    // Read before the geometry changes, so the widened box can be anchored to the old right edge.
    const int right = x() + width();
    SetText(text);
    // Measured with the tooltip font set in the constructor, the same font that paintEvent draws
    // with.
    const int textWidth = fontMetrics().horizontalAdvance(text_);
    meter_ = new QProgressBar(this);
    meter_->setTextVisible(false);
    meter_->setRange(0, 100);
    QPalette colours = meter_->palette();
    colours.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Highlight, kMeterUsed);
    meter_->setPalette(colours);
    // With a textWidth of 200, the bar spans x 206 to 356, starting 5 pixels past the text and one
    // pixel below the top border.
    meter_->setGeometry(kBorder + textWidth + 5, kBorder + 1, kMeterSize.width(), kMeterSize.height());
    meter_->show();
    // The box grows to the left: its right edge ends 5 pixels left of where it was.
    setGeometry(right - textWidth - kMeterSize.width() - 15, y(), textWidth + kMeterSize.width() + 10, height());
}

void THackHintWindow::SetMeterPercent(int percent) {
    // Guarded so that a percentage coming before ShowMeter or after RemoveMeter is ignored.
    if (meter_) meter_->setValue(percent);
}

void THackHintWindow::RemoveMeter() {
    // Deleting a child widget also takes it off the box, and deleting null does nothing, so a
    // second RemoveMeter is harmless.
    delete meter_;
    meter_ = nullptr;
}

void THackHintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    // Raised outer edge: light on the top and left, dark on the bottom and right.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());

    QRect client = outer.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    // The inset applies only on the top and left; on the right and bottom the text stops at the
    // border.
    client.adjust(kTextInset, kTextInset, 0, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(client, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

std::unique_ptr<app::BusyIndicator> HintIndicators::ShowBusyIndicator(const std::string& text) {
    // Created without a parent, so the returned pointer alone owns the window, and destroying it
    // takes the indicator off the screen.
    auto indicator = std::make_unique<THackHintWindow>();
    const QString shown = QString::fromStdString(text);
    QFontMetrics metrics(indicator->font());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect();
    indicator->ShowAt(app::StartingRect(Edges(workArea), metrics.horizontalAdvance(shown), metrics.height()), shown);
    return indicator;
}

}  // namespace gui
