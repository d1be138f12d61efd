/*
 * Paints the whole button from a TGlowAppearance that is chosen anew at each paint. Enter and
 * leave events keep the hover in FHot, while enabled, pressed and checked come from
 * QAbstractButton. The appearances and BorderColor are plain public fields, so a change to them
 * shows at the next repaint; SetPicture() asks for one itself.
 */
#include "platform/widgets/GlowButton.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TGlowButton::TGlowButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TGlowButton::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    update();
}

// The first match wins: a disabled button looks disabled even when checked, and a pressed or
// checked one keeps Down under the mouse.
const TGlowAppearance& TGlowButton::CurrentAppearance() const {
    if (!isEnabled()) return Disabled;
    if (isDown() || isChecked()) return Down;
    if (FHot) return Hot;
    return Normal;
}

QSize TGlowButton::sizeHint() const {
    const QFontMetrics fm(font());
    // The extra 32 pixels are the same with or without a picture, which takes 20 of them with its
    // gap: a text of 40 pixels gives a width of 72. The height is at least 26.
    return {fm.horizontalAdvance(text()) + 16 + 16, std::max(fm.height(), 16) + 10};
}

void TGlowButton::enterEvent(QEnterEvent* event) {
    FHot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TGlowButton::leaveEvent(QEvent* event) {
    FHot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TGlowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TGlowAppearance& look = CurrentAppearance();
    // Half a pixel inwards puts the border on pixel centres, so antialiasing does not spread its
    // straight sides over two pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 2, 2);
    // The clip cuts the fills to the rounded corners; it is dropped before the border is drawn, or
    // it would cut off the outer half of that line.
    painter.save();
    painter.setClipPath(outline);
    const int half = height() / 2;
    QLinearGradient top(0, 0, 0, half);
    top.setColorAt(0, look.Color);
    top.setColorAt(1, look.ColorTo);
    painter.fillRect(QRect(0, 0, width(), half), top);
    QLinearGradient bottom(0, half, 0, height());
    bottom.setColorAt(0, look.ColorMirror);
    bottom.setColorAt(1, look.ColorMirrorTo);
    // The bottom part takes the odd pixel: a height of 25 splits into 12 and 13.
    painter.fillRect(QRect(0, half, width(), height() - half), bottom);
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(isEnabled() ? BorderColor : QColor(0xB6, 0xB6, 0xB6));
    painter.drawPath(outline);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Picture and text centred together.
    const QFontMetrics fm(font());
    const int gap = FPicture.isNull() ? 0 : 4;
    const int pictureWidth = FPicture.isNull() ? 0 : 16;
    const int textWidth = fm.horizontalAdvance(text());
    int x = (width() - (pictureWidth + gap + textWidth)) / 2;
    // A text too wide for the button would give a negative x; this way its beginning stays visible
    // and its end is cut.
    if (x < 3) x = 3;
    if (!FPicture.isNull()) {
        painter.drawPixmap(QRect(x, (height() - 16) / 2, 16, 16), FPicture);
        x += pictureWidth + gap;
    }
    painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(0x8D, 0x8D, 0x8D));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1, Qt::DotLine));
        // A one-pixel pen draws one pixel beyond the rectangle at the right and bottom, so 4 there
        // matches 3 at the left and top.
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}
