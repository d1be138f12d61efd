/*
 * Paints a 32-pixel tile in memory on each call; numbers six apart share one of the six colours.
 */
#include "PluginIcons.h"

#include <QPainter>
#include <QPixmap>

QIcon PluginIcon(int number) {
    // A rounded tile whose colour and figure follow the number.
    static const QColor kColors[] = {{0x2E, 0x6D, 0xB4}, {0x3A, 0x9A, 0x4A}, {0xC0, 0x7A, 0x1E},
                                     {0x9B, 0x3B, 0x9E}, {0xB8, 0x32, 0x32}, {0x2A, 0x8F, 0x8F}};
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const int count = static_cast<int>(std::size(kColors));
    // The second remainder keeps negative numbers inside the table: -1 gives index 5, and 7 gives
    // 1.
    p.setBrush(kColors[((number % count) + count) % count]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    QFont font = p.font();
    // Three or more characters, such as 100 or -10, take the smaller size.
    font.setPixelSize(number > 99 || number < -9 ? 11 : 16);
    font.setBold(true);
    p.setFont(font);
    p.drawText(picture.rect(), Qt::AlignCenter, QString::number(number));
    return QIcon(picture);
}
