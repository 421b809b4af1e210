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
    // The arrow, pointing down into the drum: the copy being taken. Its outline stays a pixel inside
    // the icon's edge, where a tray would cut it.
    QPainterPath arrow;
    arrow.moveTo(22.5, 12);
    arrow.lineTo(28.5, 12);
    arrow.lineTo(28.5, 19);
    arrow.lineTo(31, 19);
    arrow.lineTo(25.5, 28);
    arrow.lineTo(20, 19);
    arrow.lineTo(22.5, 19);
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
