/*
 * Paints two small button icons on transparent pixmaps, where later shapes cover earlier ones, so
 * the drawing order matters.
 */
#include "viewer/form/ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap blankPicture() {
    QPixmap picture(16, 16);
    // A new QPixmap has undefined contents, so it must be filled before anything is drawn.
    picture.fill(Qt::transparent);
    return picture;
}

} // namespace

QPixmap SearchPicture() {
    QPixmap picture = blankPicture();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.6));
    p.setBrush(QColor(0xCF, 0xE6, 0xFB));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(QColor(0x6B, 0x4A, 0x1E), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    p.setPen(QPen(Qt::white, 1.2));
    // Angles are in sixteenths of a degree: from twelve o'clock, a quarter turn anticlockwise,
    // giving a glint at the lens's upper left.
    p.drawArc(QRectF(3.5, 3.5, 5, 5), 90 * 16, 90 * 16);
    return picture;
}

QPixmap PrinterPicture() {
    QPixmap picture = blankPicture();
    QPainter p(&picture);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5); // paper in
    p.setBrush(QColor(0x9A, 0xA4, 0xB0));
    // The outline adds a pixel, so the body spans rows 6 to 12 and hides the sheet's lower edge.
    p.drawRect(1, 6, 13, 6); // body
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 7, 4); // paper out
    p.setPen(QColor(0x2E, 0xA0, 0x3A));
    p.drawPoint(12, 8);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(5, 12, 9, 12);
    return picture;
}
