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
const QSize kMeterSize(150, 16);
const QColor kMeterUsed(0, 0, 128);

}  // namespace

ScreenRect StartingRect(const QRect& workArea, int textWidth, int lineHeight) {
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    return {right - textWidth - 10, bottom - lineHeight - 4, right, bottom};
}

QRect IndicatorBounds(ScreenRect rect, const QRect& virtualDesktop) {
    rect.bottom += 4;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The desktop's height and width, not its bottom and right edges, as the screen metrics give them.
    if (rect.top + height > virtualDesktop.height()) rect.top = virtualDesktop.height() - height;
    if (rect.left + width > virtualDesktop.width()) rect.left = virtualDesktop.width() - width;
    if (rect.left < virtualDesktop.x()) rect.left = virtualDesktop.x();
    return QRect(rect.left, rect.top, width, height);
}

THackHintWindow::THackHintWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint) {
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

void THackHintWindow::ShowAt(ScreenRect rect, const QString& text) {
    text_ = text;
    QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(IndicatorBounds(rect, screen ? screen->virtualGeometry() : QRect()));
    show();
    raise();
    update();
}

void THackHintWindow::SetText(const std::string& text) {
    text_ = QString::fromStdString(text);
    update();
}

void THackHintWindow::ShowMeter(const std::string& text) {
    const int right = x() + width();
    SetText(text);
    const int textWidth = fontMetrics().horizontalAdvance(text_);
    meter_ = new QProgressBar(this);
    meter_->setTextVisible(false);
    meter_->setRange(0, 100);
    QPalette colours = meter_->palette();
    colours.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Highlight, kMeterUsed);
    meter_->setPalette(colours);
    meter_->setGeometry(kBorder + textWidth + 5, kBorder + 1, kMeterSize.width(), kMeterSize.height());
    meter_->show();
    // The box grows to the left: its right edge ends 5 pixels left of where it was.
    setGeometry(right - textWidth - kMeterSize.width() - 15, y(), textWidth + kMeterSize.width() + 10, height());
}

void THackHintWindow::SetMeterPercent(int percent) {
    if (meter_) meter_->setValue(percent);
}

void THackHintWindow::RemoveMeter() {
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
    client.adjust(kTextInset, kTextInset, 0, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(client, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

std::unique_ptr<app::BusyIndicator> HintIndicators::ShowBusyIndicator(const std::string& text) {
    auto indicator = std::make_unique<THackHintWindow>();
    const QString shown = QString::fromStdString(text);
    QFontMetrics metrics(indicator->font());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect();
    indicator->ShowAt(StartingRect(workArea, metrics.horizontalAdvance(shown), metrics.height()), shown);
    return indicator;
}

}  // namespace gui
