/*
 * Fills the panel with two gradients that meet at half its height, the lower one taking the odd
 * pixel.
 */
#include "platform/widgets/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent) {
    // The two fills cover the full rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::SetTextColor(const QColor& color) {
    QPalette pal = palette();
    // Child widgets inherit this role through the palette unless they set their own.
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TGradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int half = height() / 2;
    QLinearGradient top(0, 0, 0, half);
    top.setColorAt(0, Color);
    top.setColorAt(1, ColorTo);
    painter.fillRect(QRect(0, 0, width(), half), top);
    QLinearGradient bottom(0, half, 0, height());
    bottom.setColorAt(0, ColorMirror);
    bottom.setColorAt(1, ColorMirrorTo);
    painter.fillRect(QRect(0, half, width(), height() - half), bottom);
}
