// A push button painted with gradients per state (normal, hot, pressed or checked, disabled),
// each a gradient pair over the top half and a mirror pair over the bottom half, with a 16x16
// picture left of its text.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

struct TGlowAppearance {
    QColor Color, ColorTo, ColorMirror, ColorMirrorTo;
};

class TGlowButton : public QAbstractButton {
public:
    explicit TGlowButton(QWidget* parent = nullptr);

    TGlowAppearance Normal{{0xF5, 0xF9, 0xFF}, {0xD9, 0xE6, 0xF7}, {0xC9, 0xDB, 0xF3}, {0xE8, 0xF1, 0xFC}};
    TGlowAppearance Hot{{0xE1, 0xF0, 0xF5}, {0xB2, 0xD2, 0xF9}, {0xAD, 0xC8, 0xF5}, {0xF4, 0xF8, 0xFF}};
    TGlowAppearance Down{{0xCA, 0xD8, 0xF5}, {0xA0, 0xBD, 0xF9}, {0x9C, 0xB4, 0xF5}, {0xDC, 0xDF, 0xFF}};
    TGlowAppearance Disabled{{0xF2, 0xF2, 0xF2}, {0xF2, 0xF2, 0xF2}, {0xB6, 0xB6, 0xB6}, {0xF2, 0xF2, 0xF2}};
    QColor BorderColor{0x8D, 0xB2, 0xE3};

    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return FPicture; }
    // The appearance the button paints with in its present state.
    const TGlowAppearance& CurrentAppearance() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap FPicture;
    bool FHot = false;
};
