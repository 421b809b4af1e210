#include "gui/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace gui {
namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    // The drum: a body and a lighter top ellipse.
    const QColor body(30, 90, 170), top(110, 170, 235), outline(15, 45, 95);
    painter.setPen(QPen(outline, 1.5));
    painter.setBrush(body);
    painter.drawRect(QRectF(3, 7, 20, 19));
    painter.drawEllipse(QRectF(3, 21, 20, 8));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(3.8, 8, 18.4, 17));
    painter.setPen(QPen(outline, 1.5));
    painter.setBrush(top);
    painter.drawEllipse(QRectF(3, 3, 20, 8));
    // The arrow, pointing down into the drum: the copy being taken. It stays two pixels inside the
    // icon's right edge, which a tray's slot would cut at every size.
    QPainterPath arrow;
    arrow.moveTo(21, 11);
    arrow.lineTo(26, 11);
    arrow.lineTo(26, 19);
    arrow.lineTo(29, 19);
    arrow.lineTo(23.5, 28);
    arrow.lineTo(18, 19);
    arrow.lineTo(21, 19);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(20, 90, 20), 1.2));
    painter.setBrush(QColor(60, 190, 60));
    painter.drawPath(arrow);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    icon.addPixmap(DrawIcon(16));
    icon.addPixmap(DrawIcon(32));
    return icon;
}

}  // namespace gui
