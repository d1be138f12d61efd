/*
 * Fills its whole area with one gradient. Both colours are looked up once, in the constructor, and
 * may be replaced later, which shows at the next repaint.
 */
#include "platform/widgets/SeparatorLine.h"

#include <QLinearGradient>
#include <QPainter>

#include "platform/widgets/SystemColors.h"

TSeparatorLine::TSeparatorLine(QWidget* parent)
    : QWidget(parent), StartColor(SysColor(COLOR_MENUHILIGHT)),
      EndColor(SysColor(COLOR_GRADIENTINACTIVECAPTION)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSeparatorLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, StartColor);
    gradient.setColorAt(1, EndColor);
    painter.fillRect(rect(), gradient);
}
