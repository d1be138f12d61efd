// A horizontal separator line painted as a gradient from COLOR_MENUHILIGHT on the left to
// COLOR_GRADIENTINACTIVECAPTION on the right.
#pragma once

#include <QColor>
#include <QWidget>

class TSeparatorLine : public QWidget {
public:
    explicit TSeparatorLine(QWidget* parent = nullptr);

    QColor StartColor;
    QColor EndColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};
