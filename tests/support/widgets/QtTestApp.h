// The QApplication that widget tests need, created once per test program (offscreen platform
// unless QT_QPA_PLATFORM says otherwise).
#pragma once

class QImage;
class QWidget;
#include <QColor>

void EnsureQApplication();
// Shows the window, makes it active and processes pending events.
void ShowAndActivate(QWidget* window);
// Processes pending events for a while.
void Pump(int ms = 20);
// The colour of one pixel of a widget as it paints itself.
QColor PixelOf(QWidget* widget, int x, int y);
