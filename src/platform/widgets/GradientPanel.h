// A panel painted with a vertical two-part gradient: Color to ColorTo over the top half,
// ColorMirror to ColorMirrorTo over the bottom half. No bevel, no border.
#pragma once

#include <QColor>
#include <QWidget>

class TGradientPanel : public QWidget {
public:
    explicit TGradientPanel(QWidget* parent = nullptr);

    QColor Color{0xE9, 0xF1, 0xFA};
    QColor ColorTo{0xC7, 0xD8, 0xED};
    QColor ColorMirror{0xC7, 0xD8, 0xED};
    QColor ColorMirrorTo{0xE7, 0xF2, 0xFF};

    // Sets the text colour of the panel and of the labels on it.
    void SetTextColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
};
